// The plug-in's form: candidates from USERPROFILE and APPDATA.
#include "common/work_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::wstring TempRoot()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = temp;
    path.pop_back();
    return path;
}

// A folder of the test's own, removed afterwards.
class TempFolder {
public:
    TempFolder()
        : m_path(TempRoot() + L"\\work_folder_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(++s_counter))
    {
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() { RemoveDirectoryW(m_path.c_str()); }
    const std::wstring& path() const { return m_path; }

    bool IsEmpty() const
    {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((m_path + L"\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return true;
        bool empty = true;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                empty = false;
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return empty;
    }

private:
    static inline int s_counter = 0;
    std::wstring m_path;
};

std::wstring MissingFolder() { return TempRoot() + L"\\work_folder_test_missing\\deeper"; }

TEST(WorkFolder, ExistingFolderIsWritableAndKeepsNoProbeFile)
{
    TempFolder folder;
    EXPECT_TRUE(IsFolderWritable(folder.path()));
    EXPECT_TRUE(folder.IsEmpty());
}

TEST(WorkFolder, DriveRootIsWritable)
{
    EXPECT_TRUE(IsFolderWritable(L"c:\\"));
}

TEST(WorkFolder, FolderThatDoesNotExistIsNotWritable)
{
    EXPECT_FALSE(IsFolderWritable(MissingFolder()));
}

TEST(WorkFolder, FileIsNotAWritableFolder)
{
    TempFolder folder;
    const std::wstring file = folder.path() + L"\\plain.txt";
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(IsFolderWritable(file));
    DeleteFileW(file.c_str());
}

TEST(WorkFolder, FixedDrivesAreAppendedInAlphabeticalOrder)
{
    std::vector<std::wstring> drives = {L"kept"};
    const size_t count = GetFixedDrives(drives);
    ASSERT_EQ(count, drives.size());
    ASSERT_GE(count, 2u) << "the prefix has drive c:";
    EXPECT_EQ(drives.front(), L"kept");
    EXPECT_EQ(drives[1], L"c:") << "a: and b: are no fixed drives";
    for (size_t index = 1; index < drives.size(); ++index) {
        ASSERT_EQ(drives[index].size(), 2u);
        EXPECT_TRUE(drives[index][0] >= L'a' && drives[index][0] <= L'z');
        EXPECT_EQ(drives[index][1], L':');
        if (index > 1) {
            EXPECT_LT(drives[index - 1], drives[index]);
        }
        EXPECT_EQ(GetDriveTypeW((drives[index] + L"\\").c_str()), static_cast<UINT>(DRIVE_FIXED));
    }
}

// Sets the two variables for one test and puts back what was there.
class EnvironmentFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_profile = Read(L"USERPROFILE");
        m_appData = Read(L"APPDATA");
    }
    void TearDown() override
    {
        Write(L"USERPROFILE", m_profile);
        Write(L"APPDATA", m_appData);
    }
    static void Set(const std::optional<std::wstring>& profile, const std::optional<std::wstring>& appData)
    {
        Write(L"USERPROFILE", profile);
        Write(L"APPDATA", appData);
    }
    // The first fixed drive other than the given one whose root takes a new file, as a root;
    // else the profile folder.
    static std::wstring FirstWritableRootOtherThan(const std::wstring& skipped, const std::wstring& profile)
    {
        std::vector<std::wstring> drives;
        GetFixedDrives(drives);
        for (const std::wstring& drive : drives) {
            if (drive != skipped && RootTakesANewFile(drive))
                return drive + L"\\";
        }
        return profile;
    }
    // Found with a file of the test's own, made and deleted at once.
    static bool RootTakesANewFile(const std::wstring& drive)
    {
        const std::wstring path = drive + L"\\work_folder_test_" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
        return true;
    }

private:
    static std::optional<std::wstring> Read(const wchar_t* name)
    {
        wchar_t value[32768] = {};
        const DWORD length = GetEnvironmentVariableW(name, value, 32768);
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        return std::wstring(value, length);
    }
    static void Write(const wchar_t* name, const std::optional<std::wstring>& value)
    {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    std::optional<std::wstring> m_profile;
    std::optional<std::wstring> m_appData;
};

TEST_F(EnvironmentFolders, WritableProfileIsReturnedAsItStands)
{
    TempFolder profile;
    TempFolder appData;
    Set(profile.path(), appData.path());
    EXPECT_EQ(GetWritableFolder(), profile.path());
    EXPECT_TRUE(profile.IsEmpty()) << "the probe file is deleted";
}

TEST_F(EnvironmentFolders, ApplicationDataFolderWhenTheProfileIsNotWritable)
{
    TempFolder appData;
    Set(MissingFolder(), appData.path());
    EXPECT_EQ(GetWritableFolder(), appData.path());
}

struct DriveCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const DriveCase& row, std::ostream* out) { *out << row.name; }
    std::wstring appData;
    std::wstring skippedDrive;
};

class DriveRoots : public EnvironmentFolders, public ::testing::WithParamInterface<DriveCase> {};

// Whoever runs the tests, c: (the prefix's own folder) takes new files, and z: (the Linux root)
// only for root: the first drive root but the application-data one that takes a file wins, and a
// writable c: is passed over when it is the application-data drive.
TEST_P(DriveRoots, FirstDriveRootButTheApplicationDataDrive)
{
    ASSERT_TRUE(RootTakesANewFile(L"c:"));
    const std::wstring profile = MissingFolder();
    Set(profile, GetParam().appData);
    EXPECT_EQ(GetWritableFolder(), FirstWritableRootOtherThan(GetParam().skippedDrive, profile));
}

INSTANTIATE_TEST_SUITE_P(
    WorkFolder, DriveRoots,
    ::testing::Values(DriveCase{"ApplicationDataOnC", L"C:\\no\\such\\appdata", L"c:"},
                      DriveCase{"ApplicationDataOnZ", L"Z:\\no\\such\\appdata", L"z:"},
                      DriveCase{"NetworkPathCountsAsC", L"\\\\server\\share\\appdata", L"c:"},
                      DriveCase{"ColonAtTheStartCountsAsC", L":no", L"c:"}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

// An unset variable is an empty folder text, whose probe lands in the current drive's root.
TEST_F(EnvironmentFolders, UnsetVariablesCountAsEmptyFolderTexts)
{
    Set(std::nullopt, std::nullopt);
    EXPECT_EQ(GetWritableFolder(), L"");
}

} // namespace
