#include "tests/plugin/plugin_install.h"

#include <shellapi.h>

#include <fstream>
#include <stdexcept>

namespace {

constexpr const wchar_t* kInstalledFiles[] = {L"npTuraVekCapture.dll", L"SonvikCapture.dll",
                                              L"Relaycopy.exe"};

void RemoveFolder(const std::wstring& folder)
{
    std::wstring from = folder + L'\0'; // the list ends with a second NUL
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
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

PluginInstall::PluginInstall()
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    m_folder = std::wstring(temp) + L"plugin-install-" + std::to_wstring(::GetCurrentProcessId()) +
               L"-" + std::to_wstring(::InterlockedIncrement(&counter));
    RemoveFolder(m_folder);
    if (!::CreateDirectoryW(m_folder.c_str(), nullptr))
        throw std::runtime_error("cannot create the installation folder");
    for (const wchar_t* file : kInstalledFiles) {
        std::wstring source = TestProgramFolder() + L"\\" + file;
        if (!::CopyFileW(source.c_str(), (m_folder + L"\\" + file).c_str(), FALSE))
            throw std::runtime_error("cannot copy a file of the installation");
    }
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
