// UTF-8 and UTF-16 texts of the plug-in tests: the engine's files and the page's values are UTF-8.
#pragma once

#include <string>

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
