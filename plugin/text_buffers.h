// The shared conversions in string form for the plug-in's code: the plug-in's build of them
// returns new[] buffers, released here; a failed conversion gives an empty text.
#pragma once

#include <string>

std::string UnicodeToUtf8String(const std::wstring& text);
std::wstring Utf8ToUnicodeString(const std::string& text);
std::wstring AnsiToUnicodeString(const char* text);
