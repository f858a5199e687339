// The copy a front end makes of a clipboard picture whose path it cannot hand on as it is (a
// path holding '%', or a rich-edit GIF).
#pragma once

#include <string>

// The copy's extension: that of the path's own file name, with its dot (".jpg" when the name
// has none), or ".gif" for a rich-edit GIF. A dot in a folder name does not count, so folder
// parts never reach the copy's name.
std::wstring ClipboardCopyExtension(const std::wstring& sourcePath, bool isGif);
