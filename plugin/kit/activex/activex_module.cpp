/*
 * Gives the library's own module handle and full path, and keeps one process-wide count of live
 * COM objects and server locks; ServerInUse is true while that count is above zero.
 */
#include "plugin/kit/activex/activex_module.h"

#include <atomic>

namespace FB::ActiveX {
namespace {

std::atomic<long> g_serverReferences{0};

} // namespace

HMODULE ModuleHandle()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ModuleHandle), &module);
    return module;
}

std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the buffer size when it truncates, so a length equal to the size
    // doubles the buffer and retries (260, then 520, and so on). A length of zero means failure
    // and yields an empty path.
    for (;;) {
        DWORD length = ::GetModuleFileNameW(ModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void AddServerReference()
{
    ++g_serverReferences;
}

void ReleaseServerReference()
{
    --g_serverReferences;
}

bool ServerInUse()
{
    return g_serverReferences.load() > 0;
}

} // namespace FB::ActiveX
