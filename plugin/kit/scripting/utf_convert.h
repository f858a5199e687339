// UTF-8 <-> UTF-16 for the kit's texts. Invalid sequences are replaced, never thrown.
#pragma once

#include <string>

namespace FB {

std::wstring utf8_to_wstring(const std::string& utf8);
std::string wstring_to_utf8(const std::wstring& utf16);

} // namespace FB
