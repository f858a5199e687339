// The plug-in's form: candidates from USERPROFILE and APPDATA.
#include "common/work_folder.h"

#include "common/unique_handle.h"
#include "tests/common/build_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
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
    ~TempFolder()
    {
        for (const std::wstring& name : Names())
            DeleteFileW((m_path + L"\\" + name).c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    const std::wstring& path() const { return m_path; }

    // What the folder holds, in the order the search gives.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW entry;
        win::unique_find search(FindFirstFileW((m_path + L"\\*").c_str(), &entry));
        if (!search)
            return names;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search.get(), &entry));
        return names;
    }
    bool IsEmpty() const { return Names().empty(); }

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

// Another program, the test helper that keeps a file of its own open without sharing until it is
// let go; the files handed to it stay open in it alike.
class OtherProgramHolding {
public:
    explicit OtherProgramHolding(const std::wstring& ownFile)
    {
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
        win::unique_handle_t childInput, childOutput;
        if (!CreatePipe(childInput.put(), m_input.put(), &inheritable, 0) ||
            !CreatePipe(m_output.put(), childOutput.put(), &inheritable, 0))
            return;
        SetHandleInformation(m_input.get(), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_output.get(), HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput.get();
        startup.hStdOutput = childOutput.get();
        std::wstring commandLine =
            L"\"" + testing_support::FromBuildPath(HOLD_FILE_PROGRAM) + L"\" \"" + ownFile + L"\"";
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &process))
            return;
        m_process.reset(process.hProcess);
        win::unique_handle_t thread(process.hThread);
    }
    ~OtherProgramHolding()
    {
        m_input.reset();
        if (m_process && WaitForSingleObject(m_process.get(), 30000) != WAIT_OBJECT_0)
            TerminateProcess(m_process.get(), 1);
    }

    // Waits for the helper's word that it holds its own file: "held" and a line end (CR LF, as its
    // runtime writes text).
    bool held() const
    {
        std::string said;
        char c = 0;
        DWORD read = 0;
        while (m_process && said.size() < 16 && ReadFile(m_output.get(), &c, 1, &read, nullptr) && read == 1 &&
               c != '\n')
            said += c;
        return said == "held\r";
    }

    // From here the file is open in the other program only.
    bool Take(win::unique_file file) const
    {
        HANDLE theirs = nullptr;
        return DuplicateHandle(GetCurrentProcess(), file.release(), m_process.get(), &theirs, 0, FALSE,
                               DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE) != FALSE;
    }

private:
    win::unique_handle_t m_process;
    win::unique_handle_t m_input;
    win::unique_handle_t m_output;
};

// Every name that probes take within the milliseconds from firstTick on, if their names came from
// the tick count alone.
std::vector<std::wstring> ProbeNamesByTick(DWORD firstTick, DWORD count)
{
    std::vector<std::wstring> names;
    for (DWORD tick = firstTick; tick != firstTick + count; ++tick)
        names.push_back(kProbeNamePrefix + std::to_wstring(tick) + kProbeNameExtension);
    return names;
}

// The names are taken for a moment this far ahead, time enough to make them on a busy machine,
// and for this long. A machine too busy to make them before the moment, or to probe within it,
// gets the moment arranged again, twice as far ahead and twice as long, up to this many times.
constexpr DWORD kTakenNamesAheadMs = 3000;
constexpr DWORD kTakenNamesMs = 500;
constexpr int kTakenNamesArrangements = 5;

struct TakenNamesCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const TakenNamesCase& row, std::ostream* out) { *out << row.name; }
    bool heldByAnotherProgram;
};

class TakenProbeNames : public ::testing::TestWithParam<TakenNamesCase> {};

// Files under probe names, held open by another program or left behind by an earlier one, are
// neither a reason to count the folder as unwritable nor the probe's to touch.
TEST_P(TakenProbeNames, LeaveTheFolderWritableAndStayAsTheyAre)
{
    for (int arrangement = 0; arrangement < kTakenNamesArrangements; ++arrangement) {
        const DWORD aheadMs = kTakenNamesAheadMs << arrangement;
        const DWORD lengthMs = kTakenNamesMs << arrangement;
        TempFolder folder;
        TempFolder holderFolder;
        const std::wstring holderFile = holderFolder.path() + L"\\own.txt";
        ASSERT_TRUE(win::unique_file(CreateFileW(holderFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr)));
        std::optional<OtherProgramHolding> holder;
        if (GetParam().heldByAnotherProgram) {
            holder.emplace(holderFile);
            ASSERT_TRUE(holder->held());
        }

        const DWORD firstTick = GetTickCount() + aheadMs;
        std::vector<std::wstring> taken = ProbeNamesByTick(firstTick, lengthMs);
        for (const std::wstring& name : taken) {
            win::unique_file file(CreateFileW((folder.path() + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(file) << "cannot make " << testing::PrintToString(name);
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(file.get(), "x", 1, &written, nullptr));
            if (holder) {
                ASSERT_TRUE(holder->Take(std::move(file)));
            }
        }
        if (static_cast<LONG>(GetTickCount() - firstTick) >= 0)
            continue; // made too late
        // The probe runs in the moment whose names are taken.
        while (static_cast<LONG>(GetTickCount() - firstTick) < 0)
            Sleep(1);

        const bool writable = IsFolderWritable(folder.path());
        if (GetTickCount() - firstTick >= lengthMs)
            continue; // probed after the moment

        EXPECT_TRUE(writable);
        holder.reset();
        std::vector<std::wstring> left = folder.Names();
        std::sort(left.begin(), left.end());
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(left, taken) << "the probe deletes its own file only";
        for (const std::wstring& name : taken) {
            win::unique_file file(CreateFileW((folder.path() + L"\\" + name).c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_EQ(GetFileSize(file.get(), nullptr), 1u) << "the probe changed " << testing::PrintToString(name);
        }
        return;
    }
    FAIL() << "the machine never left time to make the names before their moment and probe within it";
}

INSTANTIATE_TEST_SUITE_P(WorkFolder, TakenProbeNames,
                         ::testing::Values(TakenNamesCase{"HeldByAnotherProgram", true},
                                           TakenNamesCase{"LeftBehind", false}),
                         [](const ::testing::TestParamInfo<TakenNamesCase>& info) {
                             return std::string(info.param.name);
                         });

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
