// Paths the build passes to the tests, as the prefix sees them.
#pragma once

#include <string>

namespace testing_support {

// The build passes Linux paths; the prefix sees the Linux root as drive Z:.
inline std::wstring FromBuildPath(const char* linuxPath)
{
    std::wstring path = L"Z:";
    for (const char* c = linuxPath; *c; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

} // namespace testing_support
