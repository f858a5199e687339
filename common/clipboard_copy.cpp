/*
 * Picks a copied picture's extension: ".gif" for a rich-edit GIF, otherwise the suffix from the
 * last dot of the final path component, else ".jpg".
 */
#include "common/clipboard_copy.h"

namespace {

constexpr wchar_t kDefaultCopyExtension[] = L".jpg";
constexpr wchar_t kGifExtension[] = L".gif";

} // namespace

std::wstring ClipboardCopyExtension(const std::wstring& sourcePath, bool isGif)
{
    if (isGif)
        return kGifExtension;
    const size_t dot = sourcePath.rfind(L'.');
    const size_t separator = sourcePath.find_last_of(L"\\/");
    // A dot at index 0, or before the last separator (for "C:\a.b\file", dot 4 precedes separator
    // 6), means the name has no extension.
    if (dot == std::wstring::npos || dot == 0 || (separator != std::wstring::npos && dot < separator))
        return kDefaultCopyExtension;
    return sourcePath.substr(dot);
}
