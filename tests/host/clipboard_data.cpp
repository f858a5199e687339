// Puts text data on the prefix's clipboard, as another program (or a page's copy event) would,
// for the host's clipboard capture tests:
//   clipboard_data html <fragment>      "HTML Format" around the fragment
//   clipboard_data richedit <xml>       "QQ_Unicode_RichEdit_Format"
// The text goes as UTF-8. Exit code 0 when the data is there.
#include "tests/common/clipboard_writer.h"

#include <windows.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(size) - 1);
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const std::wstring kind = argv[1];
    const std::string text = Utf8(argv[2]);
    testing_support::ClipboardWriter clipboard;
    if (!clipboard.ready())
        return 1;
    if (kind == L"html")
        return clipboard.PutRegistered(L"HTML Format", testing_support::MakeHtmlFormat(text)) ? 0 : 1;
    if (kind == L"richedit")
        return clipboard.PutRegistered(L"QQ_Unicode_RichEdit_Format", text) ? 0 : 1;
    return 2;
}
