/*
 * These tests check CUtility's helpers and UnicodeToAnsi against real Windows state: splitting and
 * replacing text, reading ini values, special folder paths, the module path, trimming, pumping the
 * thread's message queue, and releasing a mutex. Most of them are table-driven gtest value
 * parameters, and each row type prints its name in place of its bytes. Ini files are written into
 * a TempFolder under the temporary folder, which deletes them again when the test ends. Several
 * tests depend on the test process itself, such as its executable name, its thread's queue and its
 * process id in folder and mutex names.
 */
#include "host/utility.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A row of the SplitString table: the text, the separator, and the pieces the text is expected to
// add.
struct SplitCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }
    std::wstring text;
    const wchar_t* separator;
    std::vector<std::wstring> expected;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, AppendsEveryPieceEmptyOnesIncluded)
{
    const SplitCase& row = GetParam();
    // The vector starts with "kept" to show that SplitString appends to what is already there
    // instead of replacing it.
    std::vector<std::wstring> pieces = {L"kept"};
    CUtility::SplitString(pieces, row.text, row.separator);
    std::vector<std::wstring> expected = {L"kept"};
    expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    EXPECT_EQ(pieces, expected);
}

// Empty pieces are kept, so n separators always give n+1 pieces; for example, "8080,,8443" gives
// three pieces. The separator ", " splits only where both characters occur, so "b,c" stays whole,
// and an empty separator leaves the text as one piece.
INSTANTIATE_TEST_SUITE_P(
    CUtility, SplitStringTest,
    ::testing::Values(SplitCase{"TwoPorts", L"8080,8443", L",", {L"8080", L"8443"}},
                      SplitCase{"OnePort", L"8080", L",", {L"8080"}},
                      SplitCase{"EmptyTextGivesOneEmptyPiece", L"", L",", {L""}},
                      SplitCase{"TwoSeparatorsInARow", L"8080,,8443", L",", {L"8080", L"", L"8443"}},
                      SplitCase{"SeparatorAtTheEnd", L"8080,", L",", {L"8080", L""}},
                      SplitCase{"SeparatorAtTheStart", L",8080", L",", {L"", L"8080"}},
                      SplitCase{"LongerSeparator", L"a, b,c, d", L", ", {L"a", L"b,c", L"d"}},
                      SplitCase{"EmptySeparatorKeepsTheText", L"a,b", L"", {L"a,b"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// A folder of the test's own under the temporary folder, removed with its files afterwards.
class TempFolder {
public:
    // The process id and tick count in the name keep folders from parallel or repeated runs apart.
    TempFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"utility_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        // Only files made through File are deleted first, because RemoveDirectoryW removes only an
        // empty folder.
        for (const std::wstring& file : m_files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring File(const std::wstring& name, const std::string& content)
    {
        const std::wstring path = m_path + L"\\" + name;
        // Binary mode writes the "\r\n" of the contents exactly as given. The temporary stream
        // closes at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(path.c_str(), std::ios::binary) << content;
        m_files.push_back(path);
        return path;
    }
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
};

TEST(CUtility, ReadIniStringReadsValuesAndGivesEmptyForWhatIsMissing)
{
    TempFolder folder;
    const std::wstring ini = folder.File(L"serverset.ini",
                                         "[set]\r\nversion=1.2.3\r\nservermutex=Lens Mutex\r\n"
                                         "serverport=8080,8443\r\n[other]\r\nkey=x\r\n");
    struct Row {
        std::wstring path, section, key, expected;
    };
    // A missing key, a missing section and a missing file all give empty text rather than an
    // error.
    const std::vector<Row> rows = {
        {ini, L"set", L"version", L"1.2.3"},
        {ini, L"set", L"servermutex", L"Lens Mutex"},
        {ini, L"set", L"serverport", L"8080,8443"},
        {ini, L"set", L"missing", L""},
        {ini, L"absent", L"version", L""},
        {folder.path() + L"\\absent.ini", L"set", L"version", L""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CUtility::ReadIniString(row.path, row.section, row.key), row.expected) << row.key;
}

TEST(CUtility, ReadIniStringCutsALongValueTo999Characters)
{
    TempFolder folder;
    std::string value;
    // The letters cycle from a to z, so a cut at any length other than 999 would show up in the
    // comparison.
    for (int index = 0; index < 1200; ++index)
        value += static_cast<char>('a' + index % 26);
    const std::wstring ini = folder.File(L"long.ini", "[set]\r\nversion=" + value + "\r\n");
    EXPECT_EQ(CUtility::ReadIniString(ini, L"set", L"version"), std::wstring(value.begin(), value.begin() + 999));
}

struct ReplaceCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const ReplaceCase& row, std::ostream* out) { *out << row.name; }
    std::string text;
    const char* search;
    const char* replacement;
    std::string expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEveryOccurrenceOnceFromLeftToRight)
{
    std::string text = GetParam().text;
    CUtility::ReplaceAll(text, GetParam().search, GetParam().replacement);
    EXPECT_EQ(text, GetParam().expected);
}

// Searching resumes after the inserted replacement. So "aaa" with a replaced by aa gives six a's
// instead of growing forever. In "aaaaa", aa matches at 0 and 2, leaving "bba". In "\"\"{{", the
// match at index 1 gives "\"{{", and the new "\"{" that forms at index 0 is not matched again. A
// null or empty search, or a null replacement, leaves the text as it is.
INSTANTIATE_TEST_SUITE_P(
    CUtility, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"EveryOccurrence", "a-b-c", "-", "+", "a+b+c"},
                      ReplaceCase{"ReplacementTakesNoPartInLaterMatches", "aaa", "a", "aa", "aaaaaa"},
                      ReplaceCase{"EmptyReplacementDeletes", "\\a\\b\\", "\\", "", "ab"},
                      ReplaceCase{"LongerSearch", "\"{x}\"", "\"{", "{", "{x}\""},
                      ReplaceCase{"NullSearchChangesNothing", "abc", nullptr, "x", "abc"},
                      ReplaceCase{"NullReplacementChangesNothing", "abc", "b", nullptr, "abc"},
                      ReplaceCase{"EmptySearchChangesNothing", "abc", "", "x", "abc"},
                      ReplaceCase{"NoOccurrence", "abc", "z", "x", "abc"},
                      ReplaceCase{"OverlappingOccurrencesFromTheLeft", "aaaaa", "aa", "b", "bba"},
                      ReplaceCase{"AdjacentOccurrences", "}\"}\"}\"", "}\"", "}", "}}}"},
                      ReplaceCase{"NoMatchAcrossTheInsertedText", "\"\"{{", "\"{", "{", "\"{{"},
                      ReplaceCase{"WholeText", "\\\\\\", "\\", "", ""},
                      ReplaceCase{"OccurrenceAtBothEnds", "-a-", "-", "+-", "+-a+-"},
                      ReplaceCase{"ReplacementLongerThanTheText", "x", "x", "yyyy", "yyyy"},
                      ReplaceCase{"EmptyText", "", "a", "b", ""}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

// "Program Files" has a long name (and a space), which its short form has not.
TEST(CUtility, GetSpecialFolderPathGivesAnExistingFolderInShortForm)
{
    for (int folderId : {CSIDL_PROFILE, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PROGRAM_FILES}) {
        const std::wstring path = CUtility::GetSpecialFolderPath(folderId);
        ASSERT_FALSE(path.empty()) << folderId;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folderId;
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
        wchar_t shortPath[MAX_PATH] = {};
        // If the path is already in short form, GetShortPathNameW gives back the same text.
        GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
        EXPECT_EQ(path, shortPath);
    }
    wchar_t programFiles[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles), S_OK);
    // Compares the result with the long path from SHGetFolderPathW, which must differ from it.
    EXPECT_NE(CUtility::GetSpecialFolderPath(CSIDL_PROGRAM_FILES), programFiles) << "the long name is not kept";
}

TEST(CUtility, GetSpecialFolderPathOfAnUnknownFolderIsEmpty)
{
    // A folder id the shell does not know gives empty text instead of a failure.
    EXPECT_EQ(CUtility::GetSpecialFolderPath(0x7F), L"");
}

TEST(CUtility, GetLocalAppDataSubFolderCreatesTheMissingFolder)
{
    const std::wstring name = L"utility_test_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring expected = CUtility::GetSpecialFolderPath(CSIDL_LOCAL_APPDATA) + L"\\" + name;
    // The folder is removed first so that the call has to create it. The second call shows that an
    // existing folder is returned unchanged.
    RemoveDirectoryW(expected.c_str());
    EXPECT_EQ(CUtility::GetLocalAppDataSubFolder(name), expected);
    const DWORD attributes = GetFileAttributesW(expected.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(CUtility::GetLocalAppDataSubFolder(name), expected) << "an existing folder is kept";
    RemoveDirectoryW(expected.c_str());
}

TEST(CUtility, ModuleFolderEndsWithABackslashAndPathWithTheProgramName)
{
    const std::wstring folder = CUtility::GetModuleDirW();
    const std::wstring path = CUtility::GetModulePathW();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
    // The expected name is the fixed executable name of this test program.
    EXPECT_EQ(path.substr(folder.size()), L"utility_test.exe");
}

struct TrimCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const TrimCase& row, std::ostream* out) { *out << row.name; }
    std::string text;
    std::string expected;
};

class TrimSpacesTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpacesTest, RemovesOnlyLeadingAndTrailingSpaces)
{
    const std::string text = GetParam().text;
    EXPECT_EQ(CUtility::TrimSpaces(text), GetParam().expected);
    // The input is const and compared afterwards, which shows that TrimSpaces returns a new string
    // and leaves its argument untouched.
    EXPECT_EQ(text, GetParam().text);
}

// Only ' ' is trimmed, so tabs stay. A text made only of spaces comes back unchanged rather than
// empty.
INSTANTIATE_TEST_SUITE_P(
    CUtility, TrimSpacesTest,
    ::testing::Values(TrimCase{"BothEnds", "  a b  ", "a b"},
                      TrimCase{"SpacesOnlyStayUnchanged", "   ", "   "},
                      TrimCase{"EmptyStaysEmpty", "", ""},
                      TrimCase{"TabsStay", "\ta\t", "\ta\t"},
                      TrimCase{"SpacesOutsideTabs", " \ta\t ", "\ta\t"},
                      TrimCase{"NothingToTrim", "restart", "restart"}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

bool QueueIsEmpty()
{
    MSG message;
    // PM_NOREMOVE only peeks, so checking the queue does not take a message from it.
    return !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

TEST(CUtility, PumpMessagesWithAnEmptyQueueReturnsZero)
{
    ASSERT_TRUE(QueueIsEmpty());
    EXPECT_EQ(CUtility::PumpMessages(), 0);
}

TEST(CUtility, PumpMessagesDispatchesTheQueueAndStopsAtQuit)
{
    // A thread message with no window is still taken and dispatched; with no WM_QUIT queued,
    // PumpMessages returns 0 and leaves the queue empty.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    EXPECT_EQ(CUtility::PumpMessages(), 0);
    EXPECT_TRUE(QueueIsEmpty());

    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    // PostQuitMessage queues WM_QUIT behind the WM_APP. The result of 1 and the empty queue show
    // that both were taken.
    PostQuitMessage(0);
    EXPECT_EQ(CUtility::PumpMessages(), 1);
    EXPECT_TRUE(QueueIsEmpty()) << "the quit message is consumed";
}

// Whether another thread can take the mutex at once (and then lets it go again).
bool OtherThreadCanTake(HANDLE mutex)
{
    bool taken = false;
    // The check needs a second thread, because a mutex's owner can take it again recursively, so a
    // wait from the owning thread would always succeed.
    std::thread other([&] {
        const DWORD wait = WaitForSingleObject(mutex, 0);
        taken = wait == WAIT_OBJECT_0;
        // A WAIT_ABANDONED wait also makes the thread the owner, so the mutex is released in that
        // case too, yet taken counts only a normal WAIT_OBJECT_0.
        if (taken || wait == WAIT_ABANDONED)
            ReleaseMutex(mutex);
    });
    other.join();
    return taken;
}

TEST(CUtility, CloseMutexReleasesAndClosesTheMutex)
{
    const std::wstring name = L"utility_test_mutex_" + std::to_wstring(GetCurrentProcessId());
    // TRUE makes this thread the owner from creation.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    // A second handle keeps the mutex alive, so that its owner can be seen after the close.
    HANDLE observer = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    ASSERT_NE(observer, nullptr);
    ASSERT_FALSE(OtherThreadCanTake(observer)) << "this thread owns the mutex";

    CUtility::CloseMutex(mutex);

    // Closing a handle does not by itself release a mutex its thread owns, so another thread
    // taking it proves that it was released.
    EXPECT_TRUE(OtherThreadCanTake(observer)) << "the mutex was released, not only closed";
    CloseHandle(observer);
    // With both handles closed, the named mutex no longer exists, so opening it by name fails;
    // this is how the test sees that CloseMutex closed its handle.
    HANDLE reopened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_EQ(reopened, nullptr) << "no handle is left open";
    if (reopened)
        CloseHandle(reopened);
}

struct AnsiCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const AnsiCase& row, std::ostream* out) { *out << row.name; }
    const wchar_t* text;
    std::string expected;
};

class UnicodeToAnsiTest : public ::testing::TestWithParam<AnsiCase> {};

// The prefix's ANSI code page is 1252.
TEST_P(UnicodeToAnsiTest, ConvertsToTheAnsiCodePage)
{
    // In code page 1252 é is 0xE9 and the euro sign 0x80, and a character the code page lacks
    // becomes '?'.
    EXPECT_EQ(UnicodeToAnsi(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Host, UnicodeToAnsiTest,
    ::testing::Values(AnsiCase{"NullIsEmpty", nullptr, ""},
                      AnsiCase{"EmptyIsEmpty", L"", ""},
                      AnsiCase{"Ascii", L"C:\\users\\a.jpg", "C:\\users\\a.jpg"},
                      AnsiCase{"Latin", L"caf\u00e9 \u20ac", "caf\xe9 \x80"},
                      AnsiCase{"MissingCharacterBecomesTheDefault", L"a\u4e2db", "a?b"}),
    [](const ::testing::TestParamInfo<AnsiCase>& info) { return std::string(info.param.name); });

} // namespace
