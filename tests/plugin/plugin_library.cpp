/*
 * Loads the installation's copy of the plug-in library into the test process while the object
 * lives, and calls its registration exports by name. Export throws when a name is absent, so no
 * call ever goes through a null pointer.
 */
#include "tests/plugin/plugin_library.h"

#include <stdexcept>

namespace {

using ServerFunction = HRESULT(STDAPICALLTYPE*)();
using InstallFunction = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

} // namespace

PluginLibrary::PluginLibrary(const PluginInstall& install)
    : m_module(::LoadLibraryW(install.LibraryPath().c_str()))
{
    if (!m_module)
        throw std::runtime_error("the plug-in library does not load");
}

PluginLibrary::~PluginLibrary()
{
    ::FreeLibrary(m_module);
}

FARPROC PluginLibrary::Export(const char* name) const
{
    FARPROC function = ::GetProcAddress(m_module, name);
    if (!function)
        throw std::runtime_error(std::string("missing export ") + name);
    return function;
}

HRESULT PluginLibrary::RegisterServer() const
{
    return ExportAs<ServerFunction>("DllRegisterServer")();
}

HRESULT PluginLibrary::UnregisterServer() const
{
    return ExportAs<ServerFunction>("DllUnregisterServer")();
}

HRESULT PluginLibrary::Install(bool install, const wchar_t* commandLine) const
{
    // The export takes a Win32 BOOL, so the bool is mapped to TRUE or FALSE.
    return ExportAs<InstallFunction>("DllInstall")(install ? TRUE : FALSE, commandLine);
}
