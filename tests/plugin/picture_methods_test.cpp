// The picture and information methods through the ActiveX control: the version from the
// settings file, the library's folder, saving the last picture through the real save dialog,
// deleting pictures of the work folder only, and the cursor position.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/plugin/control_harness.h"

namespace {

// The title that WaitForWindow matches exactly, together with the #32770 dialog class, to
// recognise the save dialog that SavePicture opens.
constexpr wchar_t kSaveDialogTitle[] = L"\u53E6\u5B58\u4E3A";
// Upper bound for a dialog that is expected to appear, so a control that never shows one makes the
// helper thread give up instead of hanging the test.
constexpr DWORD kDialogWaitMs = 10000;
// Long enough for a dialog that should not come to have shown.
constexpr DWORD kNoDialogWaitMs = 1500;

// Calls a method that takes no arguments. A failing HRESULT is recorded as a test failure, but the
// text of whatever result came back is still returned for the caller's own comparison.
std::wstring Text(IDispatchEx* control, const wchar_t* method)
{
    Result result;
    EXPECT_EQ(CallByName(control, method, Arguments(), &result), S_OK) << method;
    return result.Text();
}

// Creates or truncates the file and writes the bytes in binary mode, so no newline translation
// changes what later byte comparisons see.
void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

// For a missing file the stream never opens and the result is an empty string. SavePictureTest
// relies on this as the "before" value of a destination that did not exist.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Any attribute value counts, so a folder at the path also reports true.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Compares the window's owning process with this one, so dialogs of test processes running in
// parallel are ignored.
bool IsOurs(HWND window)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

// A visible dialog of this process (tests run side by side), other than the given one.
HWND WaitForWindow(const wchar_t* title, HWND other, DWORD timeoutMs)
{
    // Polls every 20 ms until the deadline. With kNoDialogWaitMs, about 75 polls happen before
    // nullptr is returned.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (::GetTickCount64() < end) {
        // A null title matches any title. That is how the overwrite prompt is found without
        // knowing its text.
        for (HWND window = ::FindWindowExW(nullptr, nullptr, L"#32770", title); window;
             window = ::FindWindowExW(nullptr, window, L"#32770", title)) {
            // Skipping other lets the second search find the prompt rather than the save dialog,
            // which is still open behind it.
            if (window != other && IsOurs(window) && ::IsWindowVisible(window))
                return window;
        }
        ::Sleep(20);
    }
    return nullptr;
}

// What the test's helper thread does with the save dialog.
enum class DialogAction { Save, Cancel, SaveOverExistingAndConfirm };

// Finds the save dialog from another thread, reads its suggested name and answers it.
class DialogDriver {
public:
    // The thread starts in the initializer list. m_thread is declared last, so every field Drive
    // touches is already constructed when Drive runs.
    DialogDriver(DialogAction action, std::wstring destination, DWORD waitMs = kDialogWaitMs)
        : m_action(action), m_destination(std::move(destination)), m_waitMs(waitMs),
          m_thread([this] { Drive(); })
    {
    }
    // Joins, so the helper thread never outlives the fields it writes.
    ~DialogDriver() { Wait(); }

    // m_suggestedName is a plain string written by the helper thread, so read SuggestedName only
    // after Wait. A second call does nothing, because the thread is no longer joinable.
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    bool SawDialog() const { return m_sawDialog; }
    bool SawOverwritePrompt() const { return m_sawPrompt; }
    const std::wstring& SuggestedName() const { return m_suggestedName; }

private:
    // Runs on the helper thread while the test thread is blocked inside SavePicture, which shows
    // the dialog.
    void Drive()
    {
        // If nothing appears within m_waitMs, the thread ends with m_sawDialog still false.
        HWND dialog = WaitForWindow(kSaveDialogTitle, nullptr, m_waitMs);
        if (!dialog)
            return;
        m_sawDialog = true;
        // CDM_GETSPEC copies the text of the dialog's file-name box, which holds the name the
        // control suggested, into a buffer of at most MAX_PATH characters including the
        // terminator.
        wchar_t name[MAX_PATH] = {};
        ::SendMessageW(dialog, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(name));
        m_suggestedName = name;
        // Answers are posted rather than sent, so the helper thread never blocks in the dialog's
        // message handling. The destination is written to both edt1 and cmb13 because either can
        // be the file-name box, depending on the dialog's layout.
        if (m_action == DialogAction::Cancel) {
            ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        ::SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(m_destination.c_str()));
        ::SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(m_destination.c_str()));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        // Only the overwrite case waits for a confirmation after IDOK. The other saves end here.
        if (m_action != DialogAction::SaveOverExistingAndConfirm)
            return;
        // The first other visible #32770 window of this process is taken as the prompt.
        HWND prompt = WaitForWindow(nullptr, dialog, kDialogWaitMs);
        if (!prompt)
            return;
        m_sawPrompt = true;
        ::PostMessageW(prompt, WM_COMMAND, IDYES, 0);
    }

    DialogAction m_action;
    std::wstring m_destination;
    DWORD m_waitMs;
    // Atomic because the helper thread writes these flags and the test thread reads them.
    std::atomic<bool> m_sawDialog{false};
    std::atomic<bool> m_sawPrompt{false};
    // Written once by the helper thread, before it returns.
    std::wstring m_suggestedName;
    std::thread m_thread;
};

class PictureMethodsTest : public testing::Test {
protected:
    // "shot_" in base64.
    int SavePicture(const std::wstring& base64Prefix = L"c2hvdF8=")
    {
        // Result codes the tests expect: 1 after saving, 2 after cancelling, and 3 when there is
        // no picture yet.
        Result result;
        EXPECT_EQ(CallByName(m_harness.Control(), L"SavePicture", Arguments().Text(base64Prefix), &result), S_OK);
        return result.Int();
    }

    void DeletePicture(const std::wstring& path)
    {
        // No result is requested, so only the HRESULT is checked. Whether the file went is judged
        // from the disk.
        EXPECT_EQ(CallByName(m_harness.Control(), L"DeletePicture", Arguments().Text(path), nullptr), S_OK);
    }

    // Captures once, so that there is a last picture; returns its path.
    std::wstring Capture(const std::wstring& name = L"shot.png")
    {
        // InitCapture must come before CaptureShotAndWait. Argument 7 of the awaited event is the
        // path of the written picture.
        m_harness.InitCapture();
        return m_harness.CaptureShotAndWait(name).args.at(7).text;
    }

    // Shows the dialog for the last picture and cancels it; returns the suggested name.
    std::wstring SuggestedName(const std::wstring& base64Prefix)
    {
        // The driver is created before SavePicture because that call blocks until the dialog is
        // answered. The driver cancels, so the expected result is 2.
        DialogDriver driver(DialogAction::Cancel, L"");
        // Running the test at midnight could make the name's date and the test's date differ, so
        // callers compare only what they must.
        EXPECT_EQ(SavePicture(base64Prefix), 2);
        driver.Wait();
        return driver.SuggestedName();
    }

    ControlHarness m_harness;
};

TEST_F(PictureMethodsTest, GetLocationIsTheLibrarysFolder)
{
    EXPECT_EQ(Text(m_harness.Control(), L"GetLocation"), m_harness.Install().Folder());
}

struct VersionCase {
    const char* name;
    std::string settings; // nothing is written when empty
    std::wstring version;
};

class GetVersionTest : public PictureMethodsTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(GetVersionTest, VersionComesFromTheSettingsBesideTheLibrary)
{
    // An empty settings string leaves no file at all, which covers the default version.
    if (!GetParam().settings.empty())
        m_harness.Install().WriteSettings(GetParam().settings);

    EXPECT_EQ(Text(m_harness.Control(), L"GetVersion"), GetParam().version);
}

// Missing file, key or section all give 1.0.0.0. A 1200-character value comes back as 999
// characters.
INSTANTIATE_TEST_SUITE_P(
    Settings, GetVersionTest,
    testing::Values(VersionCase{"NoFile", "", L"1.0.0.0"},
                    VersionCase{"Configured", "[set]\r\nversion=2.3.4.5\r\n", L"2.3.4.5"},
                    VersionCase{"NoVersionKey", "[set]\r\nservermutex=m\r\n", L"1.0.0.0"},
                    VersionCase{"OtherSection", "[other]\r\nversion=9.9\r\n", L"1.0.0.0"},
                    VersionCase{"LongValueIsCut", "[set]\r\nversion=" + std::string(1200, '7') + "\r\n",
                                std::wstring(999, L'7')}),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST_F(PictureMethodsTest, CursorPositionIsXCommaY)
{
    const POINT points[] = {{10, 20}, {0, 0}, {123, 45}};
    for (const POINT& point : points) {
        ASSERT_TRUE(::SetCursorPos(point.x, point.y));
        // The expected text is "x,y" with no space, for example "123,45".
        EXPECT_EQ(Text(m_harness.Control(), L"GetCursorPosition"),
                  std::to_wstring(point.x) + L"," + std::to_wstring(point.y));
    }
}

TEST_F(PictureMethodsTest, CursorLeftOfAndAboveThePrimaryMonitorIsNegative)
{
    int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The virtual screen's origin is negative only when a monitor lies left of and above the
    // primary one. Otherwise there is nothing to test.
    if (left >= 0 || top >= 0)
        GTEST_SKIP() << "the prefix has no screen left of and above the primary monitor";
    ASSERT_TRUE(::SetCursorPos(left, top));

    EXPECT_EQ(Text(m_harness.Control(), L"GetCursorPosition"),
              std::to_wstring(left) + L"," + std::to_wstring(top));
}

TEST_F(PictureMethodsTest, SavePictureBeforeAnyCaptureIsThreeWithoutADialog)
{
    int result = 0;
    bool sawDialog = false;
    {
        // The short wait keeps the test quick. The block destroys the driver, joining its thread,
        // before the checks.
        DialogDriver driver(DialogAction::Cancel, L"", kNoDialogWaitMs);
        result = SavePicture();
        driver.Wait();
        sawDialog = driver.SawDialog();
    }

    EXPECT_EQ(result, 3);
    EXPECT_FALSE(sawDialog);
}

struct SaveCase {
    const char* name;
    DialogAction action;
    bool destinationExists;
    int result;
    bool copied;
};

class SavePictureTest : public PictureMethodsTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SavePictureTest, TheDialogsAnswerDecidesTheCopyAndTheResult)
{
    const SaveCase& step = GetParam();
    std::wstring picture = Capture();
    std::wstring destination = m_harness.Install().Folder() + L"\\chosen.png";
    // The old content is written first, so the overwrite case has something to replace.
    if (step.destinationExists)
        WriteBytes(destination, "an older file");
    // Empty when the destination did not exist beforehand.
    std::string before = ReadBytes(destination);

    int result = 0;
    std::wstring suggested;
    bool prompted = false;
    {
        DialogDriver driver(step.action, destination);
        result = SavePicture();
        driver.Wait();
        ASSERT_TRUE(driver.SawDialog());
        suggested = driver.SuggestedName();
        prompted = driver.SawOverwritePrompt();
    }

    EXPECT_EQ(result, step.result);
    // The decoded prefix, then 14 digits, then .png. The narrow conversion only formats the
    // failure message.
    EXPECT_TRUE(std::regex_match(suggested, std::wregex(L"shot_\\d{14}\\.png"))) << std::string(suggested.begin(), suggested.end());
    // Only the overwrite case has an existing destination, so only it may show a prompt.
    EXPECT_EQ(prompted, step.action == DialogAction::SaveOverExistingAndConfirm);
    if (step.copied)
        EXPECT_EQ(ReadBytes(destination), ReadBytes(picture));
    else
        EXPECT_EQ(ReadBytes(destination), before);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SavePictureTest,
    testing::Values(SaveCase{"SaveCopiesThePicture", DialogAction::Save, false, 1, true},
                    SaveCase{"CancelCopiesNothing", DialogAction::Cancel, false, 2, false},
                    SaveCase{"SaveOverAnExistingFileAfterConfirming", DialogAction::SaveOverExistingAndConfirm,
                             true, 1, true}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST_F(PictureMethodsTest, AnEmptyPrefixSuggestsANameThatBeginsWithTheYear)
{
    Capture();
    SYSTEMTIME now;
    ::GetLocalTime(&now);

    std::wstring suggested = SuggestedName(L"");

    // The year is read before the call, and only the first four characters are compared against
    // it.
    EXPECT_EQ(suggested.substr(0, 4), std::to_wstring(now.wYear));
    EXPECT_TRUE(std::regex_match(suggested, std::wregex(L"\\d{14}\\.png")));
}

// Points the temporary folder, where the harness installs the plug-in and keeps its work folder,
// at a folder whose path holds no dot, whatever the prefix's own temporary path holds.
class TemporaryFolderWithoutDots {
protected:
    // The process id keeps parallel processes out of each other's folder.
    TemporaryFolderWithoutDots()
        : m_folder(L"C:\\picture-methods-test-" + std::to_wstring(::GetCurrentProcessId()))
    {
        // Zero means TMP was unset, and the destructor then removes the variable instead of
        // restoring a value.
        m_savedLength = ::GetEnvironmentVariableW(L"TMP", m_saved, MAX_PATH);
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        ::SetEnvironmentVariableW(L"TMP", m_folder.c_str());
    }
    ~TemporaryFolderWithoutDots()
    {
        ::SetEnvironmentVariableW(L"TMP", m_savedLength ? m_saved : nullptr);
        ::RemoveDirectoryW(m_folder.c_str());
    }

private:
    std::wstring m_folder;
    wchar_t m_saved[MAX_PATH] = {};
    DWORD m_savedLength = 0;
};

// The base comes first, so the harness is made inside the folder without dots.
class PictureInAFolderWithoutDotsTest : protected TemporaryFolderWithoutDots, public PictureMethodsTest {};

TEST_F(PictureInAFolderWithoutDotsTest, APictureWithoutAnyDotIsOfferedAsPng)
{
    // Even with an empty name and no dot anywhere in the path, the suggested name must still end
    // in .png.
    ASSERT_EQ(Capture(L"").find(L'.'), std::wstring::npos) << "the picture's whole path holds no dot";

    EXPECT_TRUE(std::regex_match(SuggestedName(L"c2hvdF8="), std::wregex(L"shot_\\d{14}\\.png")));
}

TEST_F(PictureMethodsTest, ALongPrefixIsCutAtTheDialogsBuffer)
{
    Capture(L"shot.jpg");
    // base64 of 300 times 'a'
    std::wstring base64;
    for (int group = 0; group < 100; ++group)
        base64 += L"YWFh";

    // 300 decoded characters are cut to 259. That fills the MAX_PATH buffer minus its terminator,
    // leaving no room for digits or an extension.
    EXPECT_EQ(SuggestedName(base64), std::wstring(259, L'a'));
}

struct DeleteCase {
    const char* name;
    const wchar_t* file;   // created relative to the work folder
    const wchar_t* target; // passed to DeletePicture, relative to the work folder
    bool deleted;
};

class DeletePictureTest : public PictureMethodsTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletePictureTest, OnlyPicturesDirectlyInTheWorkFolderAreDeleted)
{
    const DeleteCase& step = GetParam();
    // The file names are appended directly, so the work folder's text ends with a separator.
    std::wstring work = m_harness.WorkFolder();
    ::CreateDirectoryW((work + L"sub").c_str(), nullptr);
    ::CreateDirectoryW((m_harness.Install().Folder() + L"\\elsewhere").c_str(), nullptr);
    // The sub and elsewhere folders were created first so these paths can be written.
    std::wstring file = work + step.file;
    WriteBytes(file, "picture bytes");

    DeletePicture(work + step.target);

    EXPECT_EQ(Exists(file), !step.deleted);
}

// Extensions match without regard to letter case. Dot segments are resolved before the decision.
// Only files directly in the work folder, reached in any letter case, are deleted.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeletePictureTest,
    testing::Values(
        DeleteCase{"CapitalPngInTheWorkFolder", L"SHOT.PNG", L"SHOT.PNG", true},
        DeleteCase{"JpegInASubfolder", L"sub\\a.jpeg", L"sub\\a.jpeg", false},
        DeleteCase{"DotDotBackFromASubfolder", L"a.jpg", L"sub\\..\\a.jpg", true},
        DeleteCase{"DotsResolvedInside", L"b.gif", L"sub\\..\\.\\b.gif", true},
        DeleteCase{"OtherLetterCaseOfTheFolder", L"c.bmp", L"..\\PROFILE\\c.bmp", true},
        DeleteCase{"TextFileInTheWorkFolder", L"notes.txt", L"notes.txt", false},
        DeleteCase{"NoExtension", L"picture", L"picture", false},
        DeleteCase{"PictureElsewhere", L"..\\elsewhere\\d.png", L"..\\elsewhere\\d.png", false},
        DeleteCase{"DotDotOutOfTheWorkFolder", L"..\\e.png", L"..\\e.png", false},
        // The stream is what a delete would remove; desktop.ini itself is never touched.
        DeleteCase{"StreamOfANonPicture", L"desktop.ini:x.png", L"desktop.ini:x.png", false}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

struct AliasCase {
    const char* name;
    const wchar_t* file; // a long name in the work folder, passed by its short alias
    const wchar_t* aliasExtension;
    bool deleted;
};

class DeleteByShortAliasTest : public PictureMethodsTest, public testing::WithParamInterface<AliasCase> {};

// The alias cuts the extension to three letters: the file's own name decides.
TEST_P(DeleteByShortAliasTest, TheLongNameDecides)
{
    const AliasCase& step = GetParam();
    std::wstring file = m_harness.WorkFolder() + step.file;
    WriteBytes(file, "bytes");
    wchar_t alias[MAX_PATH] = {};
    // Zero means no alias could be obtained, for example when the volume makes no short names.
    ASSERT_GT(::GetShortPathNameW(file.c_str(), alias, MAX_PATH), 0u);
    std::wstring aliasPath = alias;
    // Checking the alias's extension first ensures the case really tests the mismatch between the
    // long name and the alias.
    std::wstring extension = aliasPath.substr(aliasPath.find_last_of(L'.'));
    ASSERT_EQ(extension, step.aliasExtension) << "alias " << std::string(aliasPath.begin(), aliasPath.end());

    DeletePicture(aliasPath);

    EXPECT_EQ(Exists(file), !step.deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeleteByShortAliasTest,
    testing::Values(AliasCase{"NonPictureWhoseAliasReadsAsPng", L"notes.pngx", L".PNG", false},
                    AliasCase{"PictureWhoseAliasReadsAsNone", L"holiday picture.jpeg", L".JPE", true}),
    [](const testing::TestParamInfo<AliasCase>& info) { return info.param.name; });

TEST_F(PictureMethodsTest, DeletingAPictureOfAFolderNamedLikeTheWorkFolderButLongerDeletesNothing)
{
    std::wstring work = m_harness.WorkFolder();
    // For a work folder ending in \profile\, this gives \profile2. A bare prefix comparison of
    // paths would accept that folder.
    std::wstring sibling = work.substr(0, work.size() - 1) + L"2";
    ::CreateDirectoryW(sibling.c_str(), nullptr);
    std::wstring file = sibling + L"\\g.png";
    WriteBytes(file, "picture bytes");

    DeletePicture(file);

    EXPECT_TRUE(Exists(file));
}

// The work folder's text as the plug-in finds it: a drive root, or empty (the profile folder is
// unset while the current folder's drive root is writable).
struct WorkFolderCase {
    const char* name;
    const wchar_t* profile; // null: unset
    const wchar_t* target;  // passed to DeletePicture; the picture is C:\ plus its file name
    bool deleted;
};

class DeleteInWorkFolderFormTest : public PictureMethodsTest,
                                   public testing::WithParamInterface<WorkFolderCase> {};

TEST_P(DeleteInWorkFolderFormTest, DriveRootWorksAndAnEmptyWorkFolderAdmitsNothing)
{
    const WorkFolderCase& step = GetParam();
    // A name of this test process's own: the drive root is shared.
    std::wstring name = L"delete_" + std::to_wstring(::GetCurrentProcessId()) + L".png";
    // The file name carries the process id, so parallel runs do not collide in the shared root.
    std::wstring file = L"C:\\" + name;
    WriteBytes(file, "picture bytes");
    wchar_t previousFolder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previousFolder);
    ::SetCurrentDirectoryW(L"C:\\");
    ::SetEnvironmentVariableW(L"USERPROFILE", step.profile);

    DeletePicture(step.target + name);

    ::SetCurrentDirectoryW(previousFolder);
    EXPECT_EQ(Exists(file), !step.deleted);
    ::DeleteFileW(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeleteInWorkFolderFormTest,
    testing::Values(WorkFolderCase{"DriveRoot", L"C:\\", L"C:\\", true},
                    WorkFolderCase{"DriveRootInOtherCase", L"C:\\", L"c:\\", true},
                    WorkFolderCase{"EmptyWithLongPathPrefix", nullptr, L"\\\\?\\C:\\", false},
                    WorkFolderCase{"EmptyWithDevicePrefix", nullptr, L"\\\\.\\C:\\", false},
                    WorkFolderCase{"EmptyWithDrivePath", nullptr, L"C:\\", false},
                    WorkFolderCase{"EmptyWithRootedPath", nullptr, L"\\", false}),
    [](const testing::TestParamInfo<WorkFolderCase>& info) { return info.param.name; });

} // namespace
