/*
 * Converts between UTF-16 and narrow code pages with the platform's two-call pattern: one call
 * sizes the result, a second fills a zeroed buffer. The host's build copies that buffer into a
 * string through TakeString and frees it; the plug-in's build hands the buffer to the caller.
 * Small in-place helpers for ASCII lower-casing, replacing and trimming spaces follow, plus the
 * plug-in's log sink that discards its text.
 */
#include "common/text_convert.h"

#include "common/replace_all.h"

#include <windows.h>

#include <memory>
#include <new>

namespace {

// One platform conversion in two calls. The buffer holds one zero element more than the
// converted text and its terminator need.
char* WideToNarrow(UINT codePage, const wchar_t* text)
{
    if (!text)
        return nullptr;
    // With a length of -1 the count includes the terminator; 0 means the conversion failed.
    const int count = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count == 0)
        return nullptr;
    // The trailing () zero-fills the buffer, so the spare element and any unwritten unit read as
    // NUL.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(count) + 1]());
    if (!buffer)
        return nullptr;
    // On failure the unique_ptr deletes the buffer before null is returned.
    if (WideCharToMultiByte(codePage, 0, text, -1, buffer.get(), count, nullptr, nullptr) == 0)
        return nullptr;
    return buffer.release();
}

wchar_t* NarrowToWide(UINT codePage, const char* text)
{
    if (!text)
        return nullptr;
    const int count = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (count == 0)
        return nullptr;
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[static_cast<size_t>(count) + 1]());
    if (!buffer)
        return nullptr;
    if (MultiByteToWideChar(codePage, 0, text, -1, buffer.get(), count) == 0)
        return nullptr;
    return buffer.release();
}

#ifdef CAPTURE_HOST_BUILD
template <typename Char>
std::basic_string<Char> TakeString(Char* buffer)
{
    // The text is copied up to its first NUL, then the buffer is deleted when owned leaves scope.
    std::unique_ptr<Char[]> owned(buffer);
    return owned ? std::basic_string<Char>(owned.get()) : std::basic_string<Char>();
}
#endif

} // namespace

#ifdef CAPTURE_HOST_BUILD
std::string UnicodeToUtf8(const wchar_t* text) { return TakeString(WideToNarrow(CP_UTF8, text)); }
std::wstring AnsiToUnicode(const char* text) { return TakeString(NarrowToWide(CP_ACP, text)); }
std::wstring Utf8ToUnicode(const char* text) { return TakeString(NarrowToWide(CP_UTF8, text)); }
#else
char* UnicodeToUtf8(const wchar_t* text) { return WideToNarrow(CP_UTF8, text); }
wchar_t* AnsiToUnicode(const char* text) { return NarrowToWide(CP_ACP, text); }
wchar_t* Utf8ToUnicode(const char* text) { return NarrowToWide(CP_UTF8, text); }
#endif

void ToLowerW(std::wstring& text)
{
    // Only ASCII letters change: L"C:\Ä" becomes L"c:\Ä".
    for (wchar_t& unit : text) {
        if (unit >= L'A' && unit <= L'Z')
            unit = static_cast<wchar_t>(unit + 0x20);
    }
}

void ReplaceAllW(std::wstring& text, const wchar_t* search, const wchar_t* replacement)
{
    // Each wide unit counts as a character start, so every hit of find is replaced, surrogate
    // halves included.
    const auto everyUnitBeginsACharacter = [](const wchar_t*, size_t) { return size_t{1}; };
    ReplaceEveryOccurrence(text, search, replacement, everyUnitBeginsACharacter);
}

void TrimW(std::wstring& text)
{
    // Only U+0020 counts, not tabs. Example: "  ab " gives first 2 and last 3, so substr(2, 2) is
    // "ab".
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return;
    const size_t last = text.find_last_not_of(L' ');
    text = text.substr(first, last - first + 1);
}

#ifdef CAPTURE_PLUGIN_BUILD
void WriteLog(const char*) {}
#endif
