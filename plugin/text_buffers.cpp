/*
 * Wraps each new[] buffer from the shared conversions in a unique_ptr<T[]>, which frees it with
 * delete[] after its text is copied into a string; a null result gives an empty string.
 */
#include "plugin/text_buffers.h"

#include "common/text_convert.h"

#include <memory>

std::string UnicodeToUtf8String(const std::wstring& text)
{
    std::unique_ptr<char[]> converted(UnicodeToUtf8(text.c_str()));
    return converted ? std::string(converted.get()) : std::string();
}

std::wstring Utf8ToUnicodeString(const std::string& text)
{
    std::unique_ptr<wchar_t[]> converted(Utf8ToUnicode(text.c_str()));
    return converted ? std::wstring(converted.get()) : std::wstring();
}

std::wstring AnsiToUnicodeString(const char* text)
{
    std::unique_ptr<wchar_t[]> converted(AnsiToUnicode(text));
    return converted ? std::wstring(converted.get()) : std::wstring();
}
