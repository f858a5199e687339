// A private installation of the built plug-in for one test: a fresh folder holding copies of the
// dist folder's plug-in library (or the tests' own build of it), stand-in engine and copier (the
// build puts them beside the test program), so that each test has its own settings file and work
// files.
#pragma once

#include <windows.h>

#include <string>

#include "tests/plugin/plugin_builds.h"

class PluginInstall {
public:
    explicit PluginInstall(PluginBuild build = PluginBuild::Shipped);
    ~PluginInstall();
    PluginInstall(const PluginInstall&) = delete;
    PluginInstall& operator=(const PluginInstall&) = delete;

    // The folder, without a trailing backslash.
    const std::wstring& Folder() const { return m_folder; }
    std::wstring LibraryPath() const { return m_folder + L"\\npTuraVekCapture.dll"; }

    // Writes "serverset.ini" beside the library.
    void WriteSettings(const std::string& text) const;

private:
    std::wstring m_folder;
};

// The folder of the running test program, without a trailing backslash.
std::wstring TestProgramFolder();
