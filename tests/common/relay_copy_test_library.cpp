// A stand-in for the plug-in library: the relay launcher linked into a DLL of its own, so that
// the tests can place it beside the copier as the plug-in lies beside it.
#include "common/relay_copy.h"

#include <windows.h>

#include <cwchar>

extern "C" __declspec(dllexport) int RelayCopyFileInLibrary(const wchar_t* source, const wchar_t* destination)
{
    return RelayCopyFile(source, destination);
}

// The library's folder, cut to fit capacity including its NUL.
extern "C" __declspec(dllexport) void PluginFolderOfLibrary(wchar_t* folder, size_t capacity)
{
    const std::wstring found = GetPluginFolder();
    wcsncpy(folder, found.c_str(), capacity - 1);
    folder[capacity - 1] = L'\0';
}
