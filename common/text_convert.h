// Conversions between UTF-16, UTF-8 and the ANSI code page, and small wide-string helpers.
// The host's build returns strings (empty on failure); the plug-in's returns NUL-terminated
// new[] buffers that the caller frees with delete[] (null on failure).
#pragma once

#include <string>

#ifdef CAPTURE_HOST_BUILD
std::string UnicodeToUtf8(const wchar_t* text);
std::wstring AnsiToUnicode(const char* text);
std::wstring Utf8ToUnicode(const char* text);
#else
char* UnicodeToUtf8(const wchar_t* text);
wchar_t* AnsiToUnicode(const char* text);
wchar_t* Utf8ToUnicode(const char* text);
#endif

// Lower-cases 'A' to 'Z' only; every other unit stays as it is.
void ToLowerW(std::wstring& text);

// Replaces every occurrence, searching on after each replacement; null arguments and an empty
// search text change nothing.
void ReplaceAllW(std::wstring& text, const wchar_t* search, const wchar_t* replacement);

// Removes leading and trailing U+0020; a text of spaces only stays unchanged.
void TrimW(std::wstring& text);

#ifdef CAPTURE_PLUGIN_BUILD
// The plug-in's progress texts go nowhere.
void WriteLog(const char* message);
#endif
