// The host's form of the work folder: the shared rule with the profile and application-data
// folders taken from the shell, in short form.
#include "host/utility.h"

#include <shlobj.h>

namespace {

std::wstring ShellProfileFolder() { return CUtility::GetSpecialFolderPath(CSIDL_PROFILE); }
std::wstring ShellAppDataFolder() { return CUtility::GetSpecialFolderPath(CSIDL_APPDATA); }

} // namespace

std::wstring GetWritableFolder() { return ChooseWritableFolder(ShellProfileFolder, ShellAppDataFolder); }
