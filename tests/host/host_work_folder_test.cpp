#include "host/utility.h"

#include <gtest/gtest.h>

#include <shlobj.h>

namespace {

// Other test processes of the prefix probe the same profile folder, and two probes within one
// tick collide (the second fails): a choice that missed the profile is made again a few times.
std::wstring ChooseAvoidingProbeCollisions(const std::wstring& expected)
{
    std::wstring chosen;
    for (int attempt = 0; attempt < 5; ++attempt) {
        chosen = GetWritableFolder();
        if (chosen == expected)
            break;
        Sleep(50);
    }
    return chosen;
}

// Tests run as an administrator of the prefix, so the shell's profile folder is writable.
TEST(HostWorkFolder, WritableProfileFolderIsChosenInShortForm)
{
    const std::wstring profile = CUtility::GetSpecialFolderPath(CSIDL_PROFILE);
    ASSERT_FALSE(profile.empty());
    wchar_t shortPath[MAX_PATH] = {};
    GetShortPathNameW(profile.c_str(), shortPath, MAX_PATH);
    EXPECT_EQ(profile, shortPath);
    EXPECT_EQ(ChooseAvoidingProbeCollisions(profile), profile);
}

TEST(HostWorkFolder, ShellFoldersAreTakenWhateverTheEnvironmentSays)
{
    const std::wstring profile = CUtility::GetSpecialFolderPath(CSIDL_PROFILE);
    wchar_t saved[MAX_PATH] = {};
    const DWORD savedLength = GetEnvironmentVariableW(L"USERPROFILE", saved, MAX_PATH);
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\no\\such\\profile");
    const std::wstring chosen = ChooseAvoidingProbeCollisions(profile);
    SetEnvironmentVariableW(L"USERPROFILE", savedLength ? saved : nullptr);
    EXPECT_EQ(chosen, profile);
}

} // namespace
