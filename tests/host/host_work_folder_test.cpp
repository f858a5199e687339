/*
 * Checks that GetWritableFolder chooses the shell's profile folder, which is already in short
 * form, and that it asks the shell rather than trusting the USERPROFILE variable.
 */
#include "host/utility.h"

#include <gtest/gtest.h>

#include <shlobj.h>

namespace {

// Tests run as an administrator of the prefix, so the shell's profile folder is writable.
TEST(HostWorkFolder, WritableProfileFolderIsChosenInShortForm)
{
    const std::wstring profile = CUtility::GetSpecialFolderPath(CSIDL_PROFILE);
    ASSERT_FALSE(profile.empty());
    wchar_t shortPath[MAX_PATH] = {};
    // Equality with the short form shows the profile path already has no long components.
    GetShortPathNameW(profile.c_str(), shortPath, MAX_PATH);
    EXPECT_EQ(profile, shortPath);
    EXPECT_EQ(GetWritableFolder(), profile);
}

TEST(HostWorkFolder, ShellFoldersAreTakenWhateverTheEnvironmentSays)
{
    const std::wstring profile = CUtility::GetSpecialFolderPath(CSIDL_PROFILE);
    wchar_t saved[MAX_PATH] = {};
    const DWORD savedLength = GetEnvironmentVariableW(L"USERPROFILE", saved, MAX_PATH);
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\no\\such\\profile");
    const std::wstring chosen = GetWritableFolder();
    // Restoring before the check keeps a failed expectation from leaving the variable changed;
    // passing nullptr deletes it when it was not set to begin with.
    SetEnvironmentVariableW(L"USERPROFILE", savedLength ? saved : nullptr);
    EXPECT_EQ(chosen, profile);
}

} // namespace
