/*
 * Converts between UTF-8 and UTF-16 with the Windows conversion calls, each in two passes: the
 * first counts the output including its null, and the second writes into a string one character
 * shorter.
 */
#include "tests/plugin/utf8_text.h"

#include <windows.h>

std::wstring Widen(const std::string& utf8)
{
    int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    // A length of 1 is only the null of an empty input, and 0 is a failed conversion; both return
    // an empty string.
    if (length > 1)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide)
{
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // With -1 as the input length, the count includes the null, so "abc" gives 4 and a three-byte
    // string.
    std::string utf8(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}
