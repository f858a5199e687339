#include "common/work_folder.h"

#include "common/text_convert.h"
#include "common/unique_handle.h"

#include <windows.h>

#include <atomic>
#include <cwchar>

namespace {

// Names taken by files this probe did not make (another process's probe, one left behind) are
// passed over; this many clashes in a row make the folder count as not writable.
constexpr unsigned kProbeNameAttempts = 16;

// A name no other process and no earlier attempt of this one uses: process id, attempt, ticks.
std::wstring NextProbeName()
{
    static std::atomic<unsigned> s_attempt{0};
    wchar_t probeName[MAX_PATH] = {};
    swprintf(probeName, MAX_PATH, L"\\%ls%lu-%u-%u%ls", kProbeNamePrefix,
             static_cast<unsigned long>(GetCurrentProcessId()), ++s_attempt,
             static_cast<unsigned>(GetTickCount()), kProbeNameExtension);
    return probeName;
}

} // namespace

bool IsFolderWritable(const std::wstring& folder)
{
    try {
        for (unsigned attempt = 0; attempt < kProbeNameAttempts; ++attempt) {
            const std::wstring probePath = folder + NextProbeName();
            // Only a file made here and now is ours to delete: an existing one is never opened.
            win::unique_file probe(CreateFileW(probePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (probe) {
                probe.reset();
                DeleteFileW(probePath.c_str());
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
        return false;
    } catch (...) {
        return false;
    }
}

size_t GetFixedDrives(std::vector<std::wstring>& drives)
{
    const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz";
    DWORD mask = GetLogicalDrives();
    for (size_t index = 0; mask != 0 && letters[index] != L'\0'; ++index, mask >>= 1) {
        if ((mask & 1) == 0)
            continue;
        const std::wstring root = {letters[index], L':', L'\\'};
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED)
            drives.push_back(root.substr(0, 2));
    }
    return drives.size();
}

namespace {

// The drive that holds the application-data folder, in lower case; "c:" when its text names none.
std::wstring ApplicationDataDrive(const std::wstring& appData)
{
    std::wstring drive = L"c:";
    const size_t colon = appData.find(L':');
    if (colon != std::wstring::npos && colon > 0)
        drive = appData.substr(0, colon + 1);
    ToLowerW(drive);
    return drive;
}

} // namespace

std::wstring ChooseWritableFolder(FolderSource profileFolder, FolderSource appDataFolder)
{
    const std::wstring profile = profileFolder();
    if (IsFolderWritable(profile))
        return profile;
    const std::wstring appData = appDataFolder();
    if (IsFolderWritable(appData))
        return appData;

    std::vector<std::wstring> drives;
    if (GetFixedDrives(drives) == 0)
        return appData;
    // The application-data drive was as good as tried with the application-data folder.
    const std::wstring appDataDrive = ApplicationDataDrive(appData);
    for (const std::wstring& drive : drives) {
        if (drive == appDataDrive)
            continue;
        const std::wstring root = drive + L"\\";
        if (IsFolderWritable(root))
            return root;
    }
    return profileFolder();
}

#ifdef CAPTURE_PLUGIN_BUILD
namespace {

// An unset variable reads as an empty folder text.
std::wstring EnvironmentFolder(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &value[0], size);
    if (length == 0 || length >= size)
        return std::wstring();
    value.resize(length);
    return value;
}

std::wstring ProfileFromEnvironment() { return EnvironmentFolder(L"USERPROFILE"); }
std::wstring AppDataFromEnvironment() { return EnvironmentFolder(L"APPDATA"); }

} // namespace

std::wstring GetWritableFolder()
{
    return ChooseWritableFolder(ProfileFromEnvironment, AppDataFromEnvironment);
}
#endif
