// Reads the clipboard through OLE into one text: the path of a picture file (named in rich-edit
// XML, the source of a picture in copied HTML, a bitmap or DIB saved to bitmapPath, a dropped
// picture file) or text converted from HTML, with isGif telling an animated GIF.
#pragma once

#include <string>

// Picture extensions, lower-case with their dot, in the order they are tried.
extern const wchar_t* const g_clipboardImageExtensions[5];

// The text from the name's last '.' (when it is past the first character), lower-cased,
// compared whole with g_clipboardImageExtensions.
bool HasClipboardImageExtension(const std::wstring& name);

// What one read yields is the pair (result, isGif): result never holds CR or LF; isGif is true
// only for a rich-edit picture of type 5. True when result is not empty. Callers pass an empty
// result. A bitmap or DIB on the clipboard is written to bitmapPath, in the format its
// extension names.
bool GetClipboardContent(std::wstring& result, const std::wstring& bitmapPath, bool& isGif);

// 1 when a picture path was taken, and also for a block of another version than 1001 (which
// ends the clipboard search with nothing found); 0 otherwise. Needs a COM apartment.
int ParseQQRichEditFormat(const wchar_t* xml, std::wstring& out, bool& isGif);
