/*
 * Builds a fresh folder under the temp directory for each installation, copies the plug-in library
 * and the files of kBesideTheLibrary into it, and removes the folder on destruction. The
 * constructor copies the library either from the test program's folder or from
 * ShortHoldingBoundLibrary(), depending on the build. WriteSettings puts serverset.ini in that
 * same folder, so it has to run before the settings are read.
 */
#include "tests/plugin/plugin_install.h"

#include <shellapi.h>

#include <fstream>
#include <stdexcept>

namespace {

constexpr wchar_t kLibraryName[] = L"npTuraVekCapture.dll";
// Installed beside the library as they are.
constexpr const wchar_t* kBesideTheLibrary[] = {L"SonvikCapture.dll", L"Relaycopy.exe"};

void CopyIntoInstallation(const std::wstring& source, const std::wstring& target)
{
    if (!::CopyFileW(source.c_str(), target.c_str(), FALSE))
        throw std::runtime_error("cannot copy a file of the installation");
}

void RemoveFolder(const std::wstring& folder)
{
    std::wstring from = folder + L'\0'; // the list ends with a second NUL
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_NO_UI suppresses confirmation and progress dialogs, so a test never waits on a window;
    // failures are ignored.
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

} // namespace

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\'));
}

PluginInstall::PluginInstall(PluginBuild build)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Shared by every instance, so two installations in one process get distinct folders, such as
    // plugin-install-1234-1 and then plugin-install-1234-2.
    static LONG counter = 0;
    m_folder = std::wstring(temp) + L"plugin-install-" + std::to_wstring(::GetCurrentProcessId()) +
               L"-" + std::to_wstring(::InterlockedIncrement(&counter));
    // Clears a leftover folder of an earlier process that had the same id.
    RemoveFolder(m_folder);
    if (!::CreateDirectoryW(m_folder.c_str(), nullptr))
        throw std::runtime_error("cannot create the installation folder");
    const std::wstring shipped = TestProgramFolder() + L"\\";
    CopyIntoInstallation(build == PluginBuild::Shipped ? shipped + kLibraryName : ShortHoldingBoundLibrary(),
                         LibraryPath());
    for (const wchar_t* file : kBesideTheLibrary)
        CopyIntoInstallation(shipped + file, m_folder + L"\\" + file);
}

PluginInstall::~PluginInstall()
{
    RemoveFolder(m_folder);
}

void PluginInstall::WriteSettings(const std::string& text) const
{
    std::ofstream file((m_folder + L"\\serverset.ini").c_str(), std::ios::binary | std::ios::trunc);
    file << text;
}
