// The library as a COM server: its module handle and path, and the count of live objects and
// server locks that DllCanUnloadNow consults.
#pragma once

#include <windows.h>

#include <string>

namespace FB::ActiveX {

HMODULE ModuleHandle();
// The library's full path.
std::wstring ModulePath();

void AddServerReference();
void ReleaseServerReference();
bool ServerInUse();

} // namespace FB::ActiveX
