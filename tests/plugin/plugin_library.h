// The plug-in library of a private installation, loaded into the test process, with its COM
// server exports at hand.
#pragma once

#include <windows.h>

#include <string>

#include "tests/plugin/plugin_install.h"

class PluginLibrary {
public:
    explicit PluginLibrary(const PluginInstall& install);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    HMODULE Module() const { return m_module; }
    FARPROC Export(const char* name) const;
    template <typename Function>
    Function ExportAs(const char* name) const
    {
        // Through the generic function type, which converts to any other without a warning.
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(Export(name)));
    }

    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;
    HRESULT Install(bool install, const wchar_t* commandLine) const;

private:
    HMODULE m_module;
};
