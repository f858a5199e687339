/*
 * Tests how relay copying builds and runs the copier's command line. RelayCopyCommandLine must
 * produce text that CommandLineToArgvW splits back into the copier, the source and the
 * destination. The fixture copies a test library into a new folder whose name holds a space, adds
 * Relaycopy.exe beside it unless asked not to, loads the library and takes its two exported
 * functions. Tests then check that the plug-in folder is the library's, that files are copied
 * through the copier, that arguments arrive unchanged, that a missing copier copies nothing and
 * that the call returns only after the copier has ended.
 */
#include "common/relay_copy.h"

#include "common/unique_handle.h"
#include "tests/common/build_path.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::FromBuildPath;

// Splits by the system's own rules, so a line that quotes wrongly comes back as different texts;
// the array is freed with LocalFree as the API requires.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> split;
    // A failed split gives an empty vector, which then fails the comparison.
    if (!arguments)
        return split;
    for (int i = 0; i < count; ++i)
        split.emplace_back(arguments[i]);
    LocalFree(arguments);
    return split;
}

struct QuotingCase {
    const char* name;
    std::wstring source;
    std::wstring destination;
    std::wstring line;  // empty: only the round trip is checked
};

void PrintTo(const QuotingCase& testCase, std::ostream* out) { *out << testCase.name; }

const std::wstring kCopier = L"D:\\plug\\Relaycopy.exe";

// Backslashes before a quote are doubled and the quote escaped; a trailing backslash is doubled
// before the closing quote; empty texts become a pair of quotes.
const QuotingCase kQuotings[] = {
    {"OrdinaryPaths", L"C:\\Temp\\a.gif", L"C:\\work\\SonvikClipPicture.gif",
     L"\"D:\\plug\\Relaycopy.exe\" \"C:\\Temp\\a.gif\" \"C:\\work\\SonvikClipPicture.gif\""},
    {"InnerSpaces", L"C:\\my pics\\a b.png", L"C:\\work dir\\c.png",
     L"\"D:\\plug\\Relaycopy.exe\" \"C:\\my pics\\a b.png\" \"C:\\work dir\\c.png\""},
    {"InnerQuote", L"C:\\a\"b.png", L"C:\\c.png", L"\"D:\\plug\\Relaycopy.exe\" \"C:\\a\\\"b.png\" \"C:\\c.png\""},
    {"BackslashesBeforeQuote", L"a\\\\\"b", L"c", L"\"D:\\plug\\Relaycopy.exe\" \"a\\\\\\\\\\\"b\" \"c\""},
    {"TrailingBackslash", L"C:\\dir\\", L"C:\\other dir\\\\",
     L"\"D:\\plug\\Relaycopy.exe\" \"C:\\dir\\\\\" \"C:\\other dir\\\\\\\\\""},
    {"EmptyTexts", L"", L"", L"\"D:\\plug\\Relaycopy.exe\" \"\" \"\""},
    {"QuoteOnly", L"\"", L"\"\"", L""},
    {"LongerThanTheOldLimit", L"C:\\" + std::wstring(1500, L's') + L".png", L"C:\\" + std::wstring(1500, L'd'), L""},
};

class RelayCopyCommandLineTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(RelayCopyCommandLineTest, SplitsBackIntoTheSameThreeTexts)
{
    const QuotingCase& testCase = GetParam();

    const std::wstring line = RelayCopyCommandLine(kCopier, testCase.source, testCase.destination);

    // An empty expected line means only the round trip through the split is checked.
    if (!testCase.line.empty()) {
        EXPECT_EQ(line, testCase.line);
    }
    const std::vector<std::wstring> expected = {kCopier, testCase.source, testCase.destination};
    EXPECT_EQ(SplitCommandLine(line), expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, RelayCopyCommandLineTest, ::testing::ValuesIn(kQuotings),
                         [](const auto& info) { return std::string(info.param.name); });

// Adapts module handles to win::unique_handle: null is the invalid value and FreeLibrary the
// release.
struct module_traits {
    using pointer = HMODULE;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::FreeLibrary(value); }
};
using unique_module = win::unique_handle<module_traits>;

using RelayCopyFileInLibrary = int (*)(const wchar_t*, const wchar_t*);
using PluginFolderOfLibrary = void (*)(wchar_t*, size_t);

void WriteFile(const std::wstring& path, const std::string& content)
{
    std::ofstream file(path.c_str(), std::ios::binary);
    file << content;
}

std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::wstring& folder)
{
    // SHFileOperationW needs a list ended by two NULs; the added NUL and the one after c_str's end
    // form them.
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_NO_UI removes the folder without confirmation or progress dialogs; the result is not
    // checked.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

// A plug-in folder of its own (its name holds a space) with the test library, and the copier
// beside it unless a test asks for none.
class RelayCopyFileTest : public ::testing::Test {
protected:
    void SetUp() override { Install(true); }
    void TearDown() override { Uninstall(); }

    void Uninstall()
    {
        // The library is freed first, because the file of a loaded library cannot be deleted.
        m_library.reset();
        if (!m_folder.empty())
            RemoveTree(m_folder);
        // Clearing the folder makes a second Uninstall do nothing.
        m_folder.clear();
    }

    void Install(bool withCopier)
    {
        // Install can run a second time in one test, so the previous folder and library are
        // removed first.
        Uninstall();
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends with a backslash; the counter gives each install its own folder.
        m_folder = std::wstring(temp) + L"relay plug " + std::to_wstring(GetCurrentProcessId()) + L"_" +
                   std::to_wstring(++m_installs);
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        const std::wstring library = m_folder + L"\\relay_copy_test_library.dll";
        ASSERT_TRUE(CopyFileW(FromBuildPath(RELAY_TEST_LIBRARY).c_str(), library.c_str(), FALSE));
        if (withCopier) {
            ASSERT_TRUE(CopyFileW(FromBuildPath(RELAYCOPY_PROGRAM).c_str(), (m_folder + L"\\Relaycopy.exe").c_str(),
                                  FALSE));
        }
        m_library.reset(LoadLibraryW(library.c_str()));
        ASSERT_TRUE(m_library);
        // The export is cast through void* to turn the FARPROC into the expected function type.
        m_relayCopy = reinterpret_cast<RelayCopyFileInLibrary>(
            reinterpret_cast<void*>(GetProcAddress(m_library.get(), "RelayCopyFileInLibrary")));
        m_pluginFolder = reinterpret_cast<PluginFolderOfLibrary>(
            reinterpret_cast<void*>(GetProcAddress(m_library.get(), "PluginFolderOfLibrary")));
        ASSERT_NE(m_relayCopy, nullptr);
        ASSERT_NE(m_pluginFolder, nullptr);
    }

    std::wstring m_folder;
    unique_module m_library;
    RelayCopyFileInLibrary m_relayCopy = nullptr;
    PluginFolderOfLibrary m_pluginFolder = nullptr;
    int m_installs = 0;
};

TEST_F(RelayCopyFileTest, PluginFolderIsTheLibrarysNotTheProgramsFolder)
{
    wchar_t folder[MAX_PATH] = {};
    // The library writes its own folder into the buffer, which must match the folder it was copied
    // into.
    m_pluginFolder(folder, MAX_PATH);

    EXPECT_EQ(std::wstring(folder), m_folder);
}

struct CopyCase {
    const char* name;
    const wchar_t* source;       // inside the plug-in folder
    const wchar_t* destination;  // inside the plug-in folder
    const wchar_t* padding;      // put before and after both paths
};

void PrintTo(const CopyCase& testCase, std::ostream* out) { *out << testCase.name; }

class RelayCopyFileCopyTest : public RelayCopyFileTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(RelayCopyFileCopyTest, CopiesThroughTheCopierBesideTheLibrary)
{
    const CopyCase& testCase = GetParam();
    const std::wstring source = m_folder + L"\\" + testCase.source;
    const std::wstring destination = m_folder + L"\\" + testCase.destination;
    // The destinations of these cases lie in "work dir", which is made in the fresh folder.
    CreateDirectoryW((m_folder + L"\\work dir").c_str(), nullptr);
    WriteFile(source, "GIF89a picture bytes");

    const std::wstring padding = testCase.padding;
    // Padding goes around both paths; the copy must still succeed, so surrounding spaces are
    // trimmed before use.
    EXPECT_EQ(m_relayCopy((padding + source + padding).c_str(), (padding + destination + padding).c_str()), 1);

    EXPECT_EQ(ReadFile(destination), "GIF89a picture bytes");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RelayCopyFileCopyTest,
    ::testing::Values(CopyCase{"PlainNames", L"a.gif", L"work dir\\SonvikClipPicture.gif", L""},
                      CopyCase{"InnerSpaces", L"my clip picture.gif", L"work dir\\copy of it.gif", L""},
                      CopyCase{"SurroundingSpacesTrimmed", L"a.gif", L"work dir\\SonvikClipPicture.gif", L"  "},
                      CopyCase{"PercentSign", L"100%25 clip.gif", L"work dir\\SonvikClipPicture.gif", L" "}),
    [](const auto& info) { return std::string(info.param.name); });

// The copier prints what it was given: its standard output, inherited from here, goes to a file.
TEST_F(RelayCopyFileTest, CopierGetsQuotesAndTrailingBackslashesUnchanged)
{
    const std::wstring outputPath = m_folder + L"\\copier output.txt";
    // An inheritable handle, so a child process can write into the file through its standard
    // output.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    win::unique_file output(CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(output);
    const HANDLE savedOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, output.get());
    // Neither file exists; the copier only prints the arguments it got, and the call still returns
    // 1.
    const int result = m_relayCopy(L"C:\\no such\\a\"b \\\"c.png", L"C:\\no such dir\\\\");
    // The previous standard output is restored before anything is checked.
    SetStdHandle(STD_OUTPUT_HANDLE, savedOutput);
    // Closing the handle before reading the file back.
    output.reset();

    EXPECT_EQ(result, 1);
    // Each argument arrives on its own line, with quotes and backslashes as they were passed.
    EXPECT_EQ(ReadFile(outputPath), "C:\\no such\\a\"b \\\"c.png\r\nC:\\no such dir\\\\");
}

TEST_F(RelayCopyFileTest, MissingCopierCopiesNothing)
{
    // Reinstalls in a new folder without the copier.
    Install(false);
    const std::wstring source = m_folder + L"\\a.gif";
    const std::wstring destination = m_folder + L"\\SonvikClipPicture.gif";
    WriteFile(source, "GIF89a");

    // The call still reports 1 when no copier is present, but the destination is never made.
    EXPECT_EQ(m_relayCopy(source.c_str(), destination.c_str()), 1);

    EXPECT_FALSE(Exists(destination));
}

TEST_F(RelayCopyFileTest, ReturnsOnlyAfterTheCopierEnded)
{
    const std::wstring source = m_folder + L"\\large.gif";
    const std::wstring destination = m_folder + L"\\SonvikClipPicture.gif";
    // 48 MiB makes the copy take long enough that returning early would be seen.
    const std::string content(48 * 1024 * 1024, 'g');
    WriteFile(source, content);

    ASSERT_EQ(m_relayCopy(source.c_str(), destination.c_str()), 1);

    // A copier still at work would hold the file open; the whole copy is there and free.
    win::unique_file copy(CreateFileW(destination.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(copy);
    LARGE_INTEGER size = {};
    ASSERT_TRUE(GetFileSizeEx(copy.get(), &size));
    // The copy has the full size of the source.
    EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(content.size()));
}

} // namespace
