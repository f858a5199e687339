// A clipboard DIB (header, colour table, pixel rows packed in one block) made into a bitmap and
// saved as a picture file.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <string>

// A new DIB section with the DIB's pixels, or null. A DIB whose header, masks, colour table or rows
// would reach past size bytes is refused without reading past them.
HBITMAP DibToBitmap(const void* packedDib, size_t size);

// 1 with result set to path when a bitmap was made from the medium's DIB (whether or not the
// picture could be written), else 0.
int SaveDibToFile(const STGMEDIUM& medium, std::wstring& result, const std::wstring& path);
