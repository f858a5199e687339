// Saves a bitmap as a picture file through GDI+, the encoder chosen by the file's extension.
#pragma once

#include <windows.h>

#include <string>

// The format used when the path's extension names no encoder.
enum class BitmapFileFormat { none, bmp, jpeg, gif, png };

// The bitmap stays owned by the caller. False when no encoder fits or the file is not written.
bool SaveBitmapToFile(HBITMAP bitmap, const std::wstring& path,
                      BitmapFileFormat fallback = BitmapFileFormat::none);
