// UTF-8 to a wide string in either build: the host's conversion returns a string, the plug-in's
// a new[] buffer that this frees. Empty when the conversion fails.
#pragma once

#include "common/text_convert.h"

#include <memory>
#include <string>

inline std::wstring Utf8ToWideString(const char* text)
{
#ifdef CAPTURE_HOST_BUILD
    return Utf8ToUnicode(text);
#else
    std::unique_ptr<wchar_t[]> converted(Utf8ToUnicode(text));
    return converted ? std::wstring(converted.get()) : std::wstring();
#endif
}
