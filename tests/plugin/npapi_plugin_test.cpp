// The plug-in under a small NPAPI browser: the real npTuraVekCapture.dll from the dist folder,
// with the stand-in engine and Relaycopy.exe beside it, each test in a folder of its own.
#include "tests/common/build_path.h"
#include "tests/plugin/base64_text.h"
#include "tests/plugin/npapi_browser.h"
#include "tests/plugin/plugin_builds.h"
#include "tests/plugin/report_gate.h"
#include "tests/plugin/stand_in_engine.h"
#include "tests/plugin/started_threads.h"
#include "tests/plugin/utf8_text.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using browser::PageFunction;
using browser::Value;

namespace {

// The MIME type every element made by NewInstance is created with, so all elements in these tests
// belong to the same plug-in.
const char kMimeType[] = "application/x-sonvikcaptureTURAVEK";
// The page address every element starts on; a second InitCapture sends it as parameter 103, and
// SetPageUrl can change it for a later one.
const char kPageUrl[] = "http://pages.test/capture.html?x=1";
// The event's name for attachEvent, detachEvent and the stored-function property; addEventListener
// takes the same name without its "on" prefix, "captureFinishedEx".
const char kEvent[] = "onCaptureFinishedEx";
// Default limit of WaitForEvents and PumpUntil; a test waiting for more events than come stops
// after it and fails on the count instead of hanging.
const auto kEventWait = 10s;
// Milliseconds StartedThreads::WaitForAll gets for the engine's report threads to end once their
// gate is released.
constexpr DWORD kReportThreadWaitMs = 10000;
// How long after the first start a test retries a refused Capture before it gives up on the bound
// passing.
constexpr ULONGLONG kBoundPassedWaitMs = kShortHoldingBoundMs + 60000;

// WithoutParameters: the stand-in engine without InitCaptureParamW.
enum class EngineFiles { None, Standard, FallbackName, WithoutParameters };

// The dist folder from the build, resolved through FromBuildPath; PluginFolder copies the plug-in,
// Relaycopy.exe and the engine library out of it.
std::wstring DistFolder() { return testing_support::FromBuildPath(PLUGIN_TEST_DIST_DIR); }

// Binary mode keeps bytes such as "\r\n" and zero bytes exactly as given, and trunc replaces an
// older file of the same name whole. An open or write failure goes unreported, and the stream
// closes the file when it leaves scope.
void WriteFile(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

// Reads the whole file as raw bytes through the stream buffer; a file that cannot be opened yields
// an empty string, which the callers then see as a content mismatch.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// One event as the page received it.
struct CaptureEvent {
    // First of the call's eight arguments; in these tests 1 is a saved picture, 2 a text, 3 a
    // named file and 4 a clipboard read, while engine report types 0 and 4 give the page no event.
    int resultType;
    // For a start's report the rectangle is the one passed to Capture (10, 20, 300, 200 in the
    // report test); a file report takes the engine's report_rect, and clipboard reads carry zeros.
    int x;
    int y;
    int width;
    int height;
    // The save path for types 1 and 3, the engine's text for type 2, and "0" or "-1" for a
    // clipboard read that succeeded or failed.
    std::string info;
    // Base64 of the file read, "file open failed." when a saved picture's file is absent, and
    // empty for a text report or a failed read.
    std::string content;
    // The path of the file whose bytes are in content, empty when no file was read.
    std::string localPath;
};

// gtest prints events through this on a mismatch; content is cut to its first 60 characters
// because a large file's base64 runs to megabytes, and substr copes with shorter texts.
std::ostream& operator<<(std::ostream& out, const CaptureEvent& event)
{
    return out << event.resultType << ", " << event.x << ", " << event.y << ", " << event.width
               << ", " << event.height << ", \"" << event.info << "\", \""
               << event.content.substr(0, 60) << "\", \"" << event.localPath << "\"";
}

// Field-by-field equality, so EXPECT_EQ can compare single events and vectors of events in order.
bool operator==(const CaptureEvent& a, const CaptureEvent& b)
{
    return a.resultType == b.resultType && a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height && a.info == b.info && a.content == b.content &&
           a.localPath == b.localPath;
}

// Turns one recorded page call into an event: five int32 arguments, then three strings, in the
// order the fields are declared. A count other than eight records a failure and gives an all-zero
// event; an argument of the wrong type records a failure and leaves that field zero or empty, so
// later comparisons show it too.
CaptureEvent ToEvent(const PageFunction::Call& call)
{
    EXPECT_EQ(call.args.size(), 8u);
    CaptureEvent event{};
    if (call.args.size() != 8)
        return event;
    // Pointers to the fields let one loop fill them by index: argument 0 goes to resultType,
    // argument 4 to height.
    int* numbers[] = {&event.resultType, &event.x, &event.y, &event.width, &event.height};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::holds_alternative<int32_t>(call.args[i])) << "argument " << i;
        if (auto* number = std::get_if<int32_t>(&call.args[i]))
            *numbers[i] = *number;
    }
    // Arguments 5, 6 and 7 fill info, content and localPath, hence the offset of 5 below.
    std::string* texts[] = {&event.info, &event.content, &event.localPath};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::holds_alternative<std::string>(call.args[5 + i])) << "argument " << 5 + i;
        if (auto* text = std::get_if<std::string>(&call.args[5 + i]))
            *texts[i] = *text;
    }
    return event;
}

// The plug-in's test folder: the dist files it needs, a profile folder that becomes the
// plug-in's work folder, and the engine's journal and control files.
class PluginFolder {
public:
    // Makes the temp root's npapi_plugin_tests folder and inside it one folder named for the test,
    // first removing whatever a previous run left there. It then copies the files and points
    // USERPROFILE, APPDATA and the engine's journal and control variables at this folder; those
    // variables are process-wide, so the folder made last is the one in force.
    PluginFolder(const std::string& name, EngineFiles engine, PluginBuild build)
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // GetTempPathW's result ends with a backslash, so the root name is appended without
        // another.
        std::wstring root = std::wstring(temp) + L"npapi_plugin_tests";
        ::CreateDirectoryW(root.c_str(), nullptr);
        m_folder = root + L"\\" + Widen(name);
        // Tests that expect an empty journal rely on nothing surviving from an earlier run under
        // the same name.
        RemoveTree(m_folder);
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        // The profile folder becomes USERPROFILE and APPDATA, and WorkDir, where save paths and
        // the watermark land, lies inside it.
        m_profile = m_folder + L"\\profile";
        ::CreateDirectoryW(m_profile.c_str(), nullptr);

        std::wstring dist = DistFolder();
        // Both builds are copied under the same file name, so LibraryPath, the browser's load and
        // the GetModuleHandleW lookups of the pin test work for either.
        Copy(build == PluginBuild::Shipped ? dist + L"\\npTuraVekCapture.dll" : ShortHoldingBoundLibrary(),
             LibraryPath());
        Copy(dist + L"\\Relaycopy.exe", m_folder + L"\\Relaycopy.exe");
        // Standard copies the engine under the first name, FallbackName under the x64 name alone,
        // which InitCapture still loads; None copies no engine, so InitCapture gives -1 and the
        // journal stays empty.
        if (engine == EngineFiles::Standard)
            Copy(dist + L"\\SonvikCapture.dll", m_folder + L"\\SonVikCapture.dll");
        if (engine == EngineFiles::FallbackName)
            Copy(dist + L"\\SonvikCapture.dll", m_folder + L"\\SonVikCapturex64.dll");
        // The build's engine without InitCaptureParamW goes under the first name; the pin test
        // uses it to show that a capture alone keeps the plug-in loaded.
        if (engine == EngineFiles::WithoutParameters)
            Copy(testing_support::FromBuildPath(ENGINE_WITHOUT_PARAMETERS), m_folder + L"\\SonVikCapture.dll");

        ::SetEnvironmentVariableW(L"USERPROFILE", m_profile.c_str());
        ::SetEnvironmentVariableW(L"APPDATA", m_profile.c_str());
        ::SetEnvironmentVariableW(L"CAPTURE_ENGINE_JOURNAL", JournalPath().c_str());
        ::SetEnvironmentVariableW(L"CAPTURE_ENGINE_CONTROL", (m_folder + L"\\control.txt").c_str());
    }

    // The test's own folder, where tests put files that the engine or the clipboard points at,
    // such as clip.png and large.png.
    const std::wstring& path() const { return m_folder; }
    std::wstring LibraryPath() const { return m_folder + L"\\npTuraVekCapture.dll"; }
    // The plug-in's work folder, with its trailing backslash.
    std::wstring WorkDir() const { return m_profile + L"\\"; }
    // CAPTURE_ENGINE_JOURNAL names this file, into which the engine writes one line per call it
    // receives.
    std::wstring JournalPath() const { return m_folder + L"\\journal.txt"; }

    // Rewrites control.txt, which CAPTURE_ENGINE_CONTROL names; tests call it between steps so the
    // engine's next calls, such as the next start or InitCapture, follow the new settings.
    void SetControl(const EngineSettings& settings) const
    {
        WriteEngineControl(m_folder + L"\\control.txt", settings);
    }

    // Each line comes back split into its fields, for example {"InitCaptureParamW", "1", "2"}.
    std::vector<JournalLine> Journal() const { return ReadJournal(JournalPath()); }

private:
    // FALSE lets a copy overwrite an existing file. A failed copy records a fatal failure naming
    // the source; inside this void helper the assertion returns from Copy alone, so the
    // constructor goes on.
    static void Copy(const std::wstring& from, const std::wstring& to)
    {
        ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE)) << Narrow(from);
    }

    // Depth first: every file is deleted and every subfolder removed the same way before the
    // folder itself, since RemoveDirectoryW removes only empty folders. A missing folder skips the
    // search and only the last call runs; errors are ignored.
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                // The search lists "." and ".." as well; recursing into them would walk the folder
                // itself and its parent.
                if (name == L"." || name == L"..")
                    continue;
                std::wstring path = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(path);
                else
                    ::DeleteFileW(path.c_str());
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    // The test's folder under the temp root; every other path of the class is built from it.
    std::wstring m_folder;
    // The profile folder inside m_folder, which becomes the plug-in's work folder.
    std::wstring m_profile;
};

// Puts one dropped file on the clipboard, as the shell's copy of a file does.
void PutFileOnClipboard(const std::wstring& path)
{
    // A message-only window owns the clipboard while the data is set; it is destroyed once the
    // clipboard is closed.
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    // The header, then the wide path, its terminator and the second terminator that ends the file
    // list: a path of 8 characters takes 20 + (8 + 2) * 2 = 40 bytes.
    size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    // GMEM_ZEROINIT supplies both terminators, since the memcpy below copies the path's characters
    // alone.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    // pFiles is the list's offset from the start of the header, so the list sits right behind it;
    // fWide marks the names as wide characters.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    // Once SetClipboardData succeeds the clipboard owns the memory, so it is not freed here.
    ASSERT_TRUE(::SetClipboardData(CF_HDROP, memory));
    ::CloseClipboard();
    ::DestroyWindow(owner);
}

// Puts a rich-edit block naming one picture on the clipboard; type 5 is an animated GIF.
void PutRichEditOnClipboard(const std::wstring& path, int type)
{
    // One element whose type and filepath attributes come from the arguments; the clipboard
    // table's rows vary the type and the file's name.
    std::string xml = "<QQRichEditFormat><Info version=\"1001\"/><EditElement type=\"" +
                      std::to_string(type) + "\" filepath=\"" + Narrow(path) +
                      "\"/></QQRichEditFormat>";
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    // One byte more than the text, so its terminating zero is copied as well.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, xml.size() + 1);
    std::memcpy(::GlobalLock(memory), xml.c_str(), xml.size() + 1);
    ::GlobalUnlock(memory);
    // RegisterClipboardFormatW gives the same id to every caller that registers this name, so any
    // reader asking for the format by name sees the block.
    ASSERT_TRUE(::SetClipboardData(::RegisterClipboardFormatW(L"QQ_Unicode_RichEdit_Format"), memory));
    ::CloseClipboard();
    ::DestroyWindow(owner);
}

// Empties the clipboard when it can be opened and otherwise does nothing; clipboard tests call it
// so no picture is left for the next test.
void ClearClipboard()
{
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
    if (::OpenClipboard(owner)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    ::DestroyWindow(owner);
}

// Fixture of every test here. Tests call Prepare themselves instead of relying on SetUp, so each
// picks the engine files, the first control settings and the build; TearDown takes the elements
// down before the browser.
class NpapiPluginTest : public ::testing::Test {
protected:
    // Order matters: the control file is written before the browser loads the plug-in, so it holds
    // the test's settings from the first engine call on, and the asserts stop the test if the
    // library did not load or NP_Initialize refused.
    void Prepare(EngineFiles engine = EngineFiles::Standard, const EngineSettings& control = {},
                 PluginBuild build = PluginBuild::Shipped)
    {
        // Parameterized names hold a slash, as in "ReturnsWhatTheLoadGives/NoEngine", which would
        // make a nested path; it becomes "ReturnsWhatTheLoadGives_NoEngine".
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_folder = std::make_unique<PluginFolder>(name, engine, build);
        m_folder->SetControl(control);
        m_browser = std::make_unique<browser::Browser>(m_folder->LibraryPath());
        ASSERT_TRUE(m_browser->loaded());
        ASSERT_EQ(m_browser->initializeResult(), NPERR_NO_ERROR);
    }

    // Every Instance refers to m_browser, so the elements are destroyed first; resetting the
    // browser then lets go of the plug-in library.
    void TearDown() override
    {
        m_instances.clear();
        m_browser.reset();
    }

    // Creates an element of kMimeType on kPageUrl with the given parameters; a creation error is
    // recorded, but the element is still returned.
    browser::Instance& NewInstance(const std::map<std::string, std::string>& params = {})
    {
        m_instances.push_back(
            std::make_unique<browser::Instance>(*m_browser, kMimeType, params, kPageUrl));
        EXPECT_EQ(m_instances.back()->newResult(), NPERR_NO_ERROR);
        // Elements live in unique_ptrs, so this reference survives later push_backs that move the
        // vector's storage, until TearDown or a clear of m_instances.
        return *m_instances.back();
    }

    // A page function attached with addEventListener.
    PageFunction* Listen(browser::Instance& instance)
    {
        // A new page function that records each call's arguments and thread.
        PageFunction* listener = PageFunction::Create();
        // addEventListener takes the name without "on"; the trailing false is its third argument,
        // as a page would pass it.
        EXPECT_TRUE(instance.Invoke("addEventListener",
                                    {std::string("captureFinishedEx"), listener, false}));
        return listener;
    }

    // A page element whose engine is initialised, with a listener of the event.
    struct CapturingPage {
        // A reference into m_instances, valid until TearDown or a clear of that vector.
        browser::Instance& instance;
        // The listener attached by Listen before the engine was initialised.
        PageFunction* listener;
    };

    // The listener is attached before InitCapture, and the returned pair stays usable for the rest
    // of the test.
    CapturingPage NewCapturingPage()
    {
        browser::Instance& instance = NewInstance();
        PageFunction* listener = Listen(instance);
        InitCapture(instance);
        return {instance, listener};
    }

    // The page's capture of b.png: the engine starts once more, and the report reaches that page,
    // which had no event before.
    void ExpectCapturesForItself(const CapturingPage& page)
    {
        // Starts are counted first because earlier captures of this and other pages are already in
        // the journal.
        const size_t starts = StartCalls(m_folder->JournalPath()).size();
        // Without report_from the engine reports inside the start itself, so no gate is needed
        // here.
        m_folder->SetControl({{"report_type", "2"}, {"report_text", "second"}});
        ASSERT_TRUE(Capture(page.instance, "b.png", 0, 1, 0, 0, 8, 8));
        auto startLines = StartCalls(m_folder->JournalPath());
        ASSERT_EQ(startLines.size(), starts + 1);
        // A start's second field is the save path: the work folder, a fixed prefix and the name
        // passed to Capture.
        EXPECT_EQ(startLines.back()[1], Narrow(m_folder->WorkDir()) + "sonvikcaptureb.png");
        // WaitForEvents returns every call the listener ever got, so matching a one-element vector
        // also proves the page had no event before.
        EXPECT_EQ(WaitForEvents(page.listener, 1),
                  (std::vector<CaptureEvent>{{2, 0, 0, 8, 8, "second", "", ""}}));
    }

    // Invokes InitCapture with the key, "key" unless another is given, and returns the integer it
    // gave; a script error or a result that is no int32 is recorded and gives -100, a value no
    // test expects.
    int InitCapture(browser::Instance& instance, const Value& key = std::string("key"))
    {
        Value result;
        EXPECT_TRUE(instance.Invoke("InitCapture", {key}, &result)) << browser::Browser::LastException();
        auto* value = std::get_if<int32_t>(&result);
        EXPECT_NE(value, nullptr);
        return value ? *value : -100;
    }

    // Arguments go in the order the page passes them: default file name, hide, flag, then the
    // rectangle. It returns false only when the call raised a script error, as when the engine's
    // start throws; a refused name still returns true.
    bool Capture(browser::Instance& instance, const std::string& defaultPath, int hide, int flag,
                 int x = 0, int y = 0, int width = 0, int height = 0)
    {
        return instance.Invoke("Capture", {defaultPath, hide, flag, x, y, width, height});
    }

    // Pumps the main loop until the listener has count calls or the limit passes, then converts
    // every call it has, not just count of them, checking each ran on the main thread. With count
    // 0 and a limit of 0 ms it only reads what has already come.
    std::vector<CaptureEvent> WaitForEvents(PageFunction* listener, size_t count,
                                            std::chrono::milliseconds limit = kEventWait)
    {
        m_browser->PumpUntil([&] { return listener->calls.size() >= count; }, limit);
        std::vector<CaptureEvent> events;
        for (const auto& call : listener->calls) {
            EXPECT_EQ(call.threadId, browser::Browser::MainThreadId());
            events.push_back(ToEvent(call));
        }
        return events;
    }

    // The journal's lines from `from` on.
    std::vector<std::vector<std::string>> JournalFrom(size_t from) const
    {
        // A start past the journal's end gives an empty list instead of an iterator past the end;
        // tests take the size before an action and then read what that action added.
        auto lines = m_folder->Journal();
        if (from >= lines.size())
            return {};
        return {lines.begin() + from, lines.end()};
    }

    // A picture file of 30 bytes in the test's folder, on the clipboard; its path.
    std::wstring PutPictureOnClipboard() const
    {
        // Thirty bytes clear the size limit seen in the clipboard table, where 27 bytes read as
        // failure and 28 succeed.
        std::wstring path = m_folder->path() + L"\\clip.png";
        WriteFile(path, std::string(30, 'c'));
        PutFileOnClipboard(path);
        return path;
    }

    // The event of a read of that picture.
    static CaptureEvent PictureRead(const std::wstring& path)
    {
        // A dropped picture file is read where it lies, so localPath is the source itself, and "0"
        // marks success.
        return {4, 0, 0, 0, 0, "0", Base64(std::string(30, 'c')), Narrow(path)};
    }

    // Made by Prepare, one per test.
    std::unique_ptr<PluginFolder> m_folder;
    // Also made by Prepare; every Instance refers to it.
    std::unique_ptr<browser::Browser> m_browser;
    // Owned here so elements outlive the helpers that made them; cleared before the browser in
    // TearDown.
    std::vector<std::unique_ptr<browser::Instance>> m_instances;
};

using Line = JournalLine;

// The seven parameter settings every InitCapture sends first, in this order, before the key; a
// second InitCapture sends them again, so a value the page set in between is reset. Values are
// compared as the journal writes them.
const std::vector<Line> kDefaultSettings = {
    {"InitCaptureParamW", "100", "1"},     {"InitCaptureParamW", "1", "2"},
    {"InitCaptureParamW", "2", "0"},       {"InitCaptureParamW", "3", "255"},
    {"InitCaptureParamW", "4", "16756224"}, {"InitCaptureParamW", "5", "240"},
    {"InitCaptureParamW", "8", "Sonvik\xE6\x88\xAA\xE5\x9B\xBE"},
};

// ---- entry points, instances, window ----

TEST_F(NpapiPluginTest, EntryPointsGiveTheFunctionsNameAndDescription)
{
    // The five plug-in functions must be filled in, and name and description must come back with a
    // null instance, asked of the plug-in as a whole.
    Prepare();
    const NPPluginFuncs& funcs = m_browser->pluginFuncs();
    EXPECT_NE(funcs.newp, nullptr);
    EXPECT_NE(funcs.destroy, nullptr);
    EXPECT_NE(funcs.setwindow, nullptr);
    EXPECT_NE(funcs.event, nullptr);
    EXPECT_NE(funcs.getvalue, nullptr);
    const char* name = nullptr;
    const char* description = nullptr;
    ASSERT_EQ(funcs.getvalue(nullptr, NPPVpluginNameString, &name), NPERR_NO_ERROR);
    ASSERT_EQ(funcs.getvalue(nullptr, NPPVpluginDescriptionString, &description), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "TuraVekCapture_x86_64");
    EXPECT_STREQ(description, "TuraVekCapture for Browser");
}

TEST_F(NpapiPluginTest, InitializeRefusesMissingOrNewerBrowserTables)
{
    // Prepare loads and initialises the plug-in normally; NP_Initialize is then called again
    // directly with bad tables, each refused with its own error.
    Prepare();
    auto initialize = reinterpret_cast<NPError(WINAPI*)(NPNetscapeFuncs*)>(
        reinterpret_cast<void*>(::GetProcAddress(m_browser->library(), "NP_Initialize")));
    EXPECT_EQ(initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    NPNetscapeFuncs newer = m_browser->browserFuncs();
    // 1 << 8 puts 1 in the high byte, the major version, which the plug-in answers as incompatible
    // rather than as a bad table.
    newer.version = 1 << 8;
    EXPECT_EQ(initialize(&newer), NPERR_INCOMPATIBLE_VERSION_ERROR);
    NPNetscapeFuncs shorter = m_browser->browserFuncs();
    // A size of 40 bytes is shorter than the table the plug-in needs and counts as an invalid
    // table.
    shorter.size = 40;
    EXPECT_EQ(initialize(&shorter), NPERR_INVALID_FUNCTABLE_ERROR);
}

TEST_F(NpapiPluginTest, TwoElementsGetTwoScriptingObjectsThatBothWork)
{
    // Without an engine both elements still get scriptable objects of their own, and each
    // InitCapture reports the failed load as -1 instead of raising a script error.
    Prepare(EngineFiles::None);
    browser::Instance& first = NewInstance();
    browser::Instance& second = NewInstance();
    ASSERT_NE(first.Scriptable(), nullptr);
    ASSERT_NE(second.Scriptable(), nullptr);
    EXPECT_NE(first.Scriptable(), second.Scriptable());
    EXPECT_EQ(InitCapture(first), -1);
    EXPECT_EQ(InitCapture(second), -1);
}

TEST_F(NpapiPluginTest, MethodTableHoldsTheNineMethodsInOrder)
{
    // The enumeration must begin with the nine methods in this order; members after them are
    // allowed, hence the GE check.
    Prepare(EngineFiles::None);
    browser::Instance& instance = NewInstance();
    NPObject* object = instance.Scriptable();
    NPIdentifier* names = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(object->_class->enumerate(object, &names, &count));
    std::vector<std::string> members;
    for (uint32_t i = 0; i < count; ++i) {
        // utf8fromidentifier returns an allocated copy, freed once it is copied into members.
        NPUTF8* name = m_browser->browserFuncs().utf8fromidentifier(names[i]);
        members.push_back(name);
        std::free(name);
    }
    std::free(names);
    const std::vector<std::string> methods = {"Capture",       "InitCapture", "InitParam",
                                              "InitParamByBase64", "GetVersion", "GetLocation",
                                              "SavePicture",   "DeletePicture", "GetCursorPosition"};
    ASSERT_GE(members.size(), methods.size());
    EXPECT_EQ(std::vector<std::string>(members.begin(), members.begin() + methods.size()), methods);
    // An unknown name is neither reported as a method nor invokable.
    EXPECT_FALSE(instance.HasMethod("NoSuchMethod"));
    EXPECT_FALSE(instance.Invoke("NoSuchMethod", {}));
}

TEST_F(NpapiPluginTest, WindowlessParameterStillGivesAWindowedPlugin)
{
    // The windowless parameter is ignored: the element never asks for windowless mode and still
    // gets its scriptable object.
    Prepare(EngineFiles::None);
    browser::Instance& instance = NewInstance({{"windowless", "true"}});
    EXPECT_FALSE(instance.windowlessRequested());
    EXPECT_NE(instance.Scriptable(), nullptr);
}

// ---- the page's onload handler ----

struct OnloadCase {
    // The row's name in test listings, and with it part of the test's folder name.
    const char* name;
    // The element's parameters, with or without an onload attribute.
    std::map<std::string, std::string> params;
    bool removedFirst; // the element goes away before the call could run
    // Whether the window function must be called exactly once with the scriptable object.
    bool called;
};

// Parameterized over OnloadCase rows; each row runs its own Prepare and folder.
class NpapiOnloadTest : public NpapiPluginTest, public ::testing::WithParamInterface<OnloadCase> {};

TEST_P(NpapiOnloadTest, OnloadFunctionOfTheWindowGetsTheScriptingObjectOnce)
{
    Prepare(EngineFiles::None);
    browser::Instance& instance = NewInstance(GetParam().params);
    // Looked up when the call runs, on a later pass of the main thread's loop.
    PageFunction* pluginLoaded = PageFunction::Create();
    instance.SetWindowProperty("pluginLoaded", static_cast<NPObject*>(pluginLoaded));
    // Destroying the element first leaves the queued call nothing to report to; the
    // ElementRemovedFirst row expects no call.
    if (GetParam().removedFirst)
        instance.Destroy();

    // Two passes of the queued calls, so a call queued while the first pass runs still gets its
    // turn.
    m_browser->RunQueuedCalls();
    m_browser->RunQueuedCalls();

    if (!GetParam().called) {
        EXPECT_TRUE(pluginLoaded->calls.empty());
        return;
    }
    ASSERT_EQ(pluginLoaded->calls.size(), 1u);
    const PageFunction::Call& call = pluginLoaded->calls[0];
    EXPECT_EQ(call.threadId, browser::Browser::MainThreadId());
    ASSERT_EQ(call.args.size(), 1u);
    auto* argument = std::get_if<NPObject*>(&call.args[0]);
    ASSERT_NE(argument, nullptr);
    // The argument is the element's own scriptable object, the same pointer Scriptable gives.
    EXPECT_EQ(*argument, instance.Scriptable());
}

// ONLOAD in capitals is still found, so the attribute name is matched without regard to case; a
// name with no window function, or no onload at all, gives no call.
INSTANTIATE_TEST_SUITE_P(
    Params, NpapiOnloadTest,
    ::testing::Values(OnloadCase{"NamedFunction", {{"onload", "pluginLoaded"}}, false, true},
                      OnloadCase{"NameInCapitals", {{"ONLOAD", "pluginLoaded"}}, false, true},
                      OnloadCase{"NoSuchFunction", {{"onload", "notThere"}}, false, false},
                      OnloadCase{"NoOnload", {{"id", "plugin"}}, false, false},
                      OnloadCase{"ElementRemovedFirst", {{"onload", "pluginLoaded"}}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, MouseMessagesAreLeftToTheWindow)
{
    // For each mouse message the plug-in's event function returns 0, leaving it unhandled, and the
    // message sent straight to the element's window reaches the window procedure exactly once.
    Prepare(EngineFiles::None);
    browser::Instance& instance = NewInstance();
    const UINT messages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONDOWN};
    for (UINT message : messages) {
        EXPECT_EQ(instance.SendEvent(message, 0, MAKELPARAM(10, 10)), 0) << message;
        ::SendMessageW(instance.window(), message, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(instance.WindowProcMessages(message), 1) << message;
    }
}

// ---- script values and errors ----

TEST_F(NpapiPluginTest, MissingArgumentsAndUnconvertibleTextsRaiseScriptErrors)
{
    // None of these calls reaches the engine, so the journal stays empty although an engine is
    // present: no InitCapture ever succeeds.
    Prepare();
    browser::Instance& instance = NewInstance();
    // No argument at all fails; a null key then fails with an exception whose text names a
    // conversion.
    EXPECT_FALSE(instance.Invoke("InitCapture", {}));
    EXPECT_FALSE(instance.Invoke("InitCapture", {nullptr}));
    EXPECT_NE(browser::Browser::LastException().find("conversion"), std::string::npos);
    // Text where InitParam wants the id number fails, as does null where InitParamByBase64 wants
    // its text.
    EXPECT_FALSE(instance.Invoke("InitParam", {std::string("abc"), 5}));
    EXPECT_FALSE(instance.Invoke("InitParamByBase64", {8, nullptr}));
    EXPECT_TRUE(m_folder->Journal().empty());
}

// ---- InitCapture and the engine loader ----

struct LoadCase {
    // The row's name in test listings.
    const char* name;
    // Which engine file, if any, the folder gets.
    EngineFiles engine;
    // The init_result the engine is told to return.
    const char* initResult;
    // What InitCapture must give the page.
    int expected;
};

class NpapiInitCaptureLoadTest : public NpapiPluginTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(NpapiInitCaptureLoadTest, ReturnsWhatTheLoadGives)
{
    // The engine's init_result comes back unchanged, so 7 reaches the page as 7; without an engine
    // nothing is journaled and InitCapture gives -1.
    Prepare(GetParam().engine, {{"init_result", GetParam().initResult}});
    browser::Instance& instance = NewInstance();
    EXPECT_EQ(InitCapture(instance, std::string("the key")), GetParam().expected);
    auto journal = m_folder->Journal();
    if (GetParam().engine == EngineFiles::None) {
        EXPECT_TRUE(journal.empty());
        return;
    }
    // Lines may follow the key, such as the parameter-19 setting, so only a lower bound is
    // checked.
    ASSERT_GE(journal.size(), kDefaultSettings.size() + 1);
    EXPECT_EQ(std::vector<Line>(journal.begin(), journal.begin() + kDefaultSettings.size()),
              kDefaultSettings);
    EXPECT_EQ(journal[kDefaultSettings.size()], (Line{"InitScreenCaptureW", "the key"}));
}

// SecondName shows that the x64 file name alone is enough to load an engine.
INSTANTIATE_TEST_SUITE_P(Engines, NpapiInitCaptureLoadTest,
                         ::testing::Values(LoadCase{"NoEngine", EngineFiles::None, "0", -1},
                                           LoadCase{"SecondName", EngineFiles::FallbackName, "0", 0},
                                           LoadCase{"EngineValue", EngineFiles::Standard, "7", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, FirstLoadSendsExactlyDefaultsKeyAndClipboardCallback)
{
    // The first load sends exactly nine lines: the seven defaults, the key at index 7, and at
    // index 8 parameter 19, which the InitParam table calls the clipboard callback and whose value
    // need only be non-zero.
    Prepare();
    browser::Instance& instance = NewInstance();
    EXPECT_EQ(InitCapture(instance), 0);
    auto journal = m_folder->Journal();
    ASSERT_EQ(journal.size(), kDefaultSettings.size() + 2);
    EXPECT_EQ(std::vector<Line>(journal.begin(), journal.begin() + kDefaultSettings.size()),
              kDefaultSettings);
    EXPECT_EQ(journal[7], (Line{"InitScreenCaptureW", "key"}));
    ASSERT_EQ(journal[8].size(), 3u);
    EXPECT_EQ(journal[8][1], "19");
    EXPECT_NE(journal[8][2], "0");
}

TEST_F(NpapiPluginTest, SecondInitCaptureSendsPageAddressFirstAndResetsDefaults)
{
    // The second InitCapture sends 10 lines: the page address as parameter 103, the seven
    // defaults, the key and the parameter-19 line, that is kDefaultSettings.size() + 3.
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    ASSERT_TRUE(instance.Invoke("InitParam", {1, 5}));
    // Taken after InitParam, so JournalFrom(before) holds only what the second InitCapture sent.
    size_t before = m_folder->Journal().size();
    EXPECT_EQ(m_folder->Journal().back(), (Line{"InitCaptureParamW", "1", "5"}));
    InitCapture(instance);
    auto second = JournalFrom(before);
    ASSERT_EQ(second.size(), kDefaultSettings.size() + 3);
    EXPECT_EQ(second[0], (Line{"InitCaptureParamW", "103", kPageUrl}));
    EXPECT_EQ(std::vector<Line>(second.begin() + 1, second.begin() + 1 + kDefaultSettings.size()),
              kDefaultSettings);
    // The last line for parameter 1 is the default 2 of the second InitCapture, not the 5 set
    // between the two calls.
    Line lastPenSize;
    for (const Line& line : m_folder->Journal())
        if (line.size() == 3 && line[1] == "1")
            lastPenSize = line;
    EXPECT_EQ(lastPenSize, (Line{"InitCaptureParamW", "1", "2"}));
}

TEST_F(NpapiPluginTest, PageWithoutReachableWindowSendsEmptyAddress)
{
    // The first InitCapture sends no address; each later one starts with parameter 103, empty when
    // the window object is unavailable or has no self.
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    instance.SetWindowAvailable(false);
    size_t before = m_folder->Journal().size();
    InitCapture(instance);
    EXPECT_EQ(JournalFrom(before).front(), (Line{"InitCaptureParamW", "103", ""}));
    instance.SetWindowAvailable(true);
    instance.SetWindowHasSelf(false);
    before = m_folder->Journal().size();
    InitCapture(instance);
    EXPECT_EQ(JournalFrom(before).front(), (Line{"InitCaptureParamW", "103", ""}));
}

TEST_F(NpapiPluginTest, PageAddressFollowsTheLocation)
{
    // The address is read anew at each InitCapture, and its bytes are sent exactly as the page
    // gave them.
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    instance.SetPageUrl("https://other.test/\xE9\xA1\xB5.html");
    size_t before = m_folder->Journal().size();
    InitCapture(instance);
    EXPECT_EQ(JournalFrom(before).front(),
              (Line{"InitCaptureParamW", "103", "https://other.test/\xE9\xA1\xB5.html"}));
}

TEST_F(NpapiPluginTest, EngineIsLoadedAgainForANewScriptingObject)
{
    // The engine returns 3 for both elements. After the first element is destroyed, the second's
    // InitCapture begins with parameter 103 and then the first default, so the settings are sent
    // again for the new scriptable object.
    Prepare(EngineFiles::Standard, {{"init_result", "3"}});
    {
        browser::Instance& first = NewInstance();
        EXPECT_EQ(InitCapture(first), 3);
        first.Destroy();
    }
    browser::Instance& second = NewInstance();
    size_t before = m_folder->Journal().size();
    EXPECT_EQ(InitCapture(second), 3);
    auto again = JournalFrom(before);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0][1], "103");
    EXPECT_EQ(again[1], kDefaultSettings[0]);
}

// ---- InitParam and InitParamByBase64 ----

struct ParamCase {
    // The row's name in test listings.
    const char* name;
    // The parameter id passed first to InitParam.
    int paramId;
    // The value as the page passes it: int, double, bool, null or text.
    Value value;
    // Journal lines the call must add; empty when the value is dropped.
    std::vector<Line> sent;
};

// Parameterized over ParamCase rows.
class NpapiInitParamTest : public NpapiPluginTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(NpapiInitParamTest, SendsWhatTheIdTakes)
{
    // InitCapture runs first so the engine is loaded and a value can reach it; InitParam itself
    // returns true even when nothing is sent.
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    size_t before = m_folder->Journal().size();
    EXPECT_TRUE(instance.Invoke("InitParam", {GetParam().paramId, GetParam().value}));
    EXPECT_EQ(JournalFrom(before), GetParam().sent);
}

// Negative numbers, -0.5, null and non-numeric text for a number id send nothing; "0x10" is read
// as hexadecimal 16; 200.0 goes as "200" and true as "1"; a number for text id 25 goes as its
// decimal text; parameter 19 is never taken from the page, as number or as text.
INSTANTIATE_TEST_SUITE_P(
    Values, NpapiInitParamTest,
    ::testing::Values(
        ParamCase{"Number", 3, 255, {{"InitCaptureParamW", "3", "255"}}},
        ParamCase{"NegativeNumber", 3, -1, {}},
        ParamCase{"TextNotANumber", 3, std::string("abc"), {}},
        ParamCase{"NumericText", 3, std::string("255"), {{"InitCaptureParamW", "3", "255"}}},
        ParamCase{"HexText", 24, std::string("0x10"), {{"InitCaptureParamW", "24", "16"}}},
        ParamCase{"Double", 5, 200.0, {{"InitCaptureParamW", "5", "200"}}},
        ParamCase{"NegativeDouble", 5, -0.5, {}},
        ParamCase{"Boolean", 100, true, {{"InitCaptureParamW", "100", "1"}}},
        ParamCase{"Null", 1, nullptr, {}},
        ParamCase{"Text", 8, std::string("abc"), {{"InitCaptureParamW", "8", "abc"}}},
        ParamCase{"TextOfANumber", 25, 42, {{"InitCaptureParamW", "25", "42"}}},
        ParamCase{"Utf8Text", 23, std::string("\xE6\xB0\xB4\xE5\x8D\xB0"),
                  {{"InitCaptureParamW", "23", "\xE6\xB0\xB4\xE5\x8D\xB0"}}},
        ParamCase{"ClipboardCallback", 19, 5, {}},
        ParamCase{"ClipboardCallbackText", 19, std::string("x"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, TextIdWithNullEndsWithConversionError)
{
    // Unlike null for number id 1, which is dropped quietly, null for text ids 8 and 21 raises a
    // script error, and nothing reaches the engine.
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    size_t before = m_folder->Journal().size();
    EXPECT_FALSE(instance.Invoke("InitParam", {8, nullptr}));
    EXPECT_FALSE(instance.Invoke("InitParam", {21, nullptr}));
    EXPECT_TRUE(JournalFrom(before).empty());
}

TEST_F(NpapiPluginTest, WatermarkIsWrittenToTheWorkFolderAndItsPathSent)
{
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    // Eight header bytes, including \r\n and \x1a, plus the 15 of "watermark bytes" make 23; the
    // explicit length keeps every byte of the literal.
    const std::string picture("\x89PNG\r\n\x1a\nwatermark bytes", 23);
    size_t before = m_folder->Journal().size();
    // Parameter 21 takes base64: the decoded bytes are written to a fixed file in the work folder,
    // and that file's path is sent instead of the text.
    EXPECT_TRUE(instance.Invoke("InitParam", {21, Base64(picture)}));
    std::wstring path = m_folder->WorkDir() + L"sonvik_watermark.png";
    EXPECT_EQ(ReadFile(path), picture);
    EXPECT_EQ(JournalFrom(before), (std::vector<Line>{{"InitCaptureParamW", "21", Narrow(path)}}));
}

TEST_F(NpapiPluginTest, WatermarkIsWrittenEvenWithoutEngine)
{
    // With no engine the file is still written; only the send is left out.
    Prepare(EngineFiles::None);
    browser::Instance& instance = NewInstance();
    EXPECT_TRUE(instance.Invoke("InitParam", {21, Base64("mark")}));
    EXPECT_EQ(ReadFile(m_folder->WorkDir() + L"sonvik_watermark.png"), "mark");
    EXPECT_TRUE(m_folder->Journal().empty());
}

struct Base64Case {
    // The row's name in test listings.
    const char* name;
    // The parameter id passed to InitParamByBase64.
    int paramId;
    // The bytes before the test encodes them as base64.
    std::string decoded;
    // The one journal line the call must add.
    Line sent;
};

// Parameterized over Base64Case rows.
class NpapiInitParamByBase64Test : public NpapiPluginTest,
                              public ::testing::WithParamInterface<Base64Case> {};

TEST_P(NpapiInitParamByBase64Test, SendsTheDecodedText)
{
    Prepare();
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    size_t before = m_folder->Journal().size();
    // The test encodes the bytes itself, so each row checks the plug-in's decoding as a round
    // trip.
    EXPECT_TRUE(instance.Invoke("InitParamByBase64", {GetParam().paramId, Base64(GetParam().decoded)}));
    EXPECT_EQ(JournalFrom(before), std::vector<Line>{GetParam().sent});
}

// A zero byte ends the text, so "ab\0cd" sends "ab"; 3000 bytes are cut to 2047.
INSTANTIATE_TEST_SUITE_P(
    Values, NpapiInitParamByBase64Test,
    ::testing::Values(
        Base64Case{"Text", 8, "abc", {"InitCaptureParamW", "8", "abc"}},
        Base64Case{"Number", 1, "5", {"InitCaptureParamW", "1", "5"}},
        Base64Case{"ZeroByteInside", 8, std::string("ab\0cd", 5), {"InitCaptureParamW", "8", "ab"}},
        Base64Case{"LongerThanTheBuffer", 10, std::string(3000, 'x'),
                   {"InitCaptureParamW", "10", std::string(2047, 'x')}},
        // Bytes above 0x7F are read in the ANSI code page (1252 here): 0xE9 is U+00E9.
        Base64Case{"AnsiText", 8, "caf\xE9", {"InitCaptureParamW", "8", "caf\xC3\xA9"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Capture and the result event ----

TEST_F(NpapiPluginTest, CaptureBeforeAnyInitCaptureDoesNothing)
{
    // Without a prior InitCapture the call still returns true, yet nothing is started and no event
    // comes within 300 ms.
    Prepare();
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    EXPECT_TRUE(Capture(instance, "shot.png", 0, 1));
    m_browser->PumpFor(300ms);
    EXPECT_TRUE(listener->calls.empty());
    EXPECT_TRUE(m_folder->Journal().empty());
}

TEST_F(NpapiPluginTest, CaptureSendsSavePathWindowModeAndRectangle)
{
    // The control's report setting is 0, and only the start lines are checked.
    Prepare(EngineFiles::Standard, {{"report", "0"}});
    browser::Instance& instance = NewInstance();
    InitCapture(instance);
    // The save path is the work folder, a fixed prefix and the name, so "shot.png" ends the first
    // path and an empty name leaves the prefix alone; the rectangle goes through in order, zeros
    // when left out.
    EXPECT_TRUE(Capture(instance, "shot.png", 2, 1, 5, 6, 70, 80));
    EXPECT_TRUE(Capture(instance, "", 0, 2));
    auto starts = StartCalls(m_folder->JournalPath());
    ASSERT_EQ(starts.size(), 2u);
    std::string work = Narrow(m_folder->WorkDir());
    EXPECT_EQ(starts[0], (Line{"StartScreenCaptureW", work + "sonvikcaptureshot.png", "0", "1",
                               "5", "6", "70", "80"}));
    EXPECT_EQ(starts[1], (Line{"StartScreenCaptureW", work + "sonvikcapture", "0", "2", "0", "0",
                               "0", "0"}));
}

TEST_F(NpapiPluginTest, DefaultPathWithAFolderPartCapturesNothing)
{
    // Names with a folder part, ".." with a backslash or a forward slash, are refused without a
    // script error: Capture returns true, no start is journaled and no event comes.
    Prepare();
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    EXPECT_TRUE(Capture(instance, "..\\x.png", 0, 1));
    EXPECT_TRUE(Capture(instance, "sub/x.png", 0, 1));
    m_browser->PumpFor(300ms);
    EXPECT_TRUE(StartCalls(m_folder->JournalPath()).empty());
    EXPECT_TRUE(listener->calls.empty());
}

struct ReportCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const ReportCase& row, std::ostream* out) { *out << row.name; }
    // The engine settings of the row.
    EngineSettings control;
    // The engine reports inside StartScreenCaptureW; otherwise from a thread of its own once the
    // test lets it, after that call has returned.
    bool insideTheStart;
    // Whether the capturing page gets exactly one event.
    bool expectEvent;
    // The event's expected first argument.
    int resultType;
    // The expected info of a non-saved report.
    std::string info;
};

// Parameterized over ReportCase rows.
class NpapiCaptureReportTest : public NpapiPluginTest, public ::testing::WithParamInterface<ReportCase> {};

// Whatever its type, the report settles the start: another page captures at once afterwards.
TEST_P(NpapiCaptureReportTest, EventCarriesTheReportThatSettlesTheStart)
{
    // The row outlives the test body, so a reference is enough.
    const ReportCase& row = GetParam();
    Prepare();
    // The gate is made in every row; the inside-the-start row never waits on it.
    ReportGate gate(m_folder->path());
    // HeldReport adds to the row's settings what makes the engine report from its own thread,
    // behind the gate.
    m_folder->SetControl(row.insideTheStart ? row.control : HeldReport(gate, row.control));
    CapturingPage page = NewCapturingPage();
    CapturingPage other = NewCapturingPage();
    // Thread ids are taken just before Capture, so StartedThreads counts the threads that this
    // call started.
    std::set<DWORD> before = ThreadIds();
    ASSERT_TRUE(Capture(page.instance, "shot.png", 0, 1, 10, 20, 300, 200));
    // A held report's one thread is the one that makes it; a report inside the start needs none.
    StartedThreads reportThread(before);
    ASSERT_EQ(reportThread.count(), row.insideTheStart ? 0u : 1u);
    gate.Release();
    // Once the report's thread has ended, whatever its report gave the page is queued.
    ASSERT_TRUE(reportThread.WaitForAll(kReportThreadWaitMs));
    // For rows without an event, count 0 returns at once; the queued calls then run, so an event
    // that should not come would be counted.
    auto events = WaitForEvents(page.listener, row.expectEvent ? 1 : 0);
    m_browser->RunQueuedCalls();
    ASSERT_EQ(page.listener->calls.size(), row.expectEvent ? 1u : 0u);
    if (row.expectEvent) {
        const CaptureEvent& event = events[0];
        std::string savePath = Narrow(m_folder->WorkDir()) + "sonvikcaptureshot.png";
        EXPECT_EQ(event.resultType, row.resultType);
        EXPECT_EQ((std::vector<int>{event.x, event.y, event.width, event.height}),
                  (std::vector<int>{10, 20, 300, 200}));
        // For a saved picture, info and localPath are the save path and content is the base64 of
        // what the engine wrote there; more than 40 characters shows a real file was read.
        if (row.resultType == 1) {
            EXPECT_EQ(event.info, savePath);
            EXPECT_EQ(event.content, Base64(ReadFile(Widen(savePath))));
            EXPECT_GT(event.content.size(), 40u);
            EXPECT_EQ(event.localPath, savePath);
        } else {
            EXPECT_EQ(event.info, row.info);
            EXPECT_EQ(event.content, "");
            EXPECT_EQ(event.localPath, "");
        }
    }

    // Every row then lets another page start at once and hear its own report, while the first
    // page's count stays as it was.
    ExpectCapturesForItself(other);
    EXPECT_EQ(page.listener->calls.size(), row.expectEvent ? 1u : 0u);
}

// Types 4 and 0 settle the start without an event; the last row reports inside StartScreenCaptureW
// and needs no thread.
INSTANTIATE_TEST_SUITE_P(
    Types, NpapiCaptureReportTest,
    ::testing::Values(ReportCase{"Saved", {{"report_type", "1"}}, false, true, 1, ""},
                      ReportCase{"Text", {{"report_type", "2"}, {"report_text", "abc"}}, false, true, 2, "abc"},
                      ReportCase{"Clipboard", {{"report_type", "4"}}, false, false, 0, ""},
                      ReportCase{"Zero", {{"report_type", "0"}}, false, false, 0, ""},
                      ReportCase{"TextInsideTheStart", {{"report_type", "2"}, {"report_text", "abc"}},
                                 true, true, 2, "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, ReportOfAFileSetsTheSavePathAndReadsThatFile)
{
    // A type-3 report names a file elsewhere: the event carries the engine's rectangle 1,2,3,4
    // instead of the Capture's zeros, plus that file's path and base64, and save 0 leaves the save
    // path unwritten.
    Prepare();
    std::wstring file = m_folder->path() + L"\\elsewhere.png";
    WriteFile(file, std::string(60, 'p'));
    m_folder->SetControl({{"report_type", "3"}, {"report_text", Narrow(file)},
                          {"report_rect", "1,2,3,4"}, {"report_from", "thread"},
                          {"report_delay_ms", "100"}, {"save", "0"}});
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "shot.png", 0, 1));
    auto events = WaitForEvents(listener, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (CaptureEvent{3, 1, 2, 3, 4, Narrow(file), Base64(std::string(60, 'p')),
                                       Narrow(file)}));
}

TEST_F(NpapiPluginTest, SavedReportWithoutTheFileCarriesFileOpenFailed)
{
    // With save 0 and no report_type the engine still reports a saved picture, type 1, but no file
    // was written: content becomes "file open failed." while info and localPath keep the save
    // path.
    Prepare(EngineFiles::Standard, {{"save", "0"}, {"report_rect", "0,0,8,8"}});
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "gone.png", 0, 1));
    auto events = WaitForEvents(listener, 1);
    ASSERT_EQ(events.size(), 1u);
    std::string savePath = Narrow(m_folder->WorkDir()) + "sonvikcapturegone.png";
    EXPECT_EQ(events[0], (CaptureEvent{1, 0, 0, 8, 8, savePath, "file open failed.", savePath}));
}

TEST_F(NpapiPluginTest, EventReachesListenersAndTheStoredFunctionButNotRemovedOnes)
{
    // The report comes from the engine's thread after 50 ms.
    Prepare(EngineFiles::Standard, {{"report_type", "2"}, {"report_text", "t"},
                                    {"report_from", "thread"}, {"report_delay_ms", "50"}});
    browser::Instance& instance = NewInstance();
    PageFunction* added = Listen(instance);
    PageFunction* attached = PageFunction::Create();
    PageFunction* stored = PageFunction::Create();
    PageFunction* removed = PageFunction::Create();
    PageFunction* detached = PageFunction::Create();
    // attachEvent and the stored property use the "on" name, addEventListener the plain one;
    // removed and detached are added and taken off again before the capture.
    ASSERT_TRUE(instance.Invoke("attachEvent", {std::string(kEvent), attached}));
    ASSERT_TRUE(instance.SetProperty(kEvent, stored));
    ASSERT_TRUE(instance.Invoke("addEventListener", {std::string("captureFinishedEx"), removed, false}));
    ASSERT_TRUE(instance.Invoke("removeEventListener", {std::string("captureFinishedEx"), removed, false}));
    ASSERT_TRUE(instance.Invoke("attachEvent", {std::string(kEvent), detached}));
    ASSERT_TRUE(instance.Invoke("detachEvent", {std::string(kEvent), detached}));
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 1));
    WaitForEvents(added, 1);
    m_browser->PumpUntil([&] { return attached->calls.size() == 1 && stored->calls.size() == 1; },
                         kEventWait);
    // Pumping 200 ms more lets a duplicate or late call show before the counts are checked.
    m_browser->PumpFor(200ms);
    for (PageFunction* receiver : {added, attached, stored}) {
        ASSERT_EQ(receiver->calls.size(), 1u);
        EXPECT_EQ(receiver->calls[0].threadId, browser::Browser::MainThreadId());
        EXPECT_EQ(ToEvent(receiver->calls[0]).info, "t");
    }
    EXPECT_TRUE(removed->calls.empty());
    EXPECT_TRUE(detached->calls.empty());
}

TEST_F(NpapiPluginTest, InlineReportIsStillDeliveredAsynchronously)
{
    // Although the engine reports inside StartScreenCaptureW here, the listener has no call when
    // Capture returns; the event arrives through the main loop.
    Prepare(EngineFiles::Standard, {{"report_type", "2"}, {"report_text", "inline"}});
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 1));
    EXPECT_TRUE(listener->calls.empty());
    auto events = WaitForEvents(listener, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].info, "inline");
}

// ---- page functions that fail ----

// How the page's function is reached from a queued call.
enum class PageRoad { Listener, StoredFunction, Onload };
// What it throws: no error of the kit's, and the second not even a standard exception.
enum class PageThrows { RuntimeError, Number };

struct PageFailureCase {
    // The row's name in test listings.
    const char* name;
    // How the failing function is reached.
    PageRoad road;
    // What the failing function throws.
    PageThrows throws;
};

// Parameterized over PageFailureCase rows.
class NpapiPageFailureTest : public NpapiPluginTest, public ::testing::WithParamInterface<PageFailureCase> {};

// Whatever leaves a queued call would reach this browser's pump, and the test body with it.
TEST_P(NpapiPageFailureTest, ExceptionOfAPageFunctionStaysInThePlugin)
{
    // The engine reports inside the start, so the event is queued before Capture returns.
    Prepare(EngineFiles::Standard, {{"report_type", "2"}, {"report_text", "t"}});
    PageFunction* failing = PageFunction::Create();
    // Throwing an int tests a throw that is no std::exception at all.
    failing->raise = [throws = GetParam().throws] {
        if (throws == PageThrows::RuntimeError)
            throw std::runtime_error("the page fails");
        throw 7;
    };
    std::map<std::string, std::string> params;
    // Only the onload road names pluginLoaded in the element; the window property is set in every
    // road.
    if (GetParam().road == PageRoad::Onload)
        params["onload"] = "pluginLoaded";
    browser::Instance& instance = NewInstance(params);
    instance.SetWindowProperty("pluginLoaded", static_cast<NPObject*>(failing));
    if (GetParam().road == PageRoad::Listener) {
        ASSERT_TRUE(instance.Invoke("addEventListener", {std::string("captureFinishedEx"), failing, false}));
    }
    if (GetParam().road == PageRoad::StoredFunction) {
        ASSERT_TRUE(instance.SetProperty(kEvent, failing));
    }
    // A second, ordinary listener must still get its event even after the failing one threw in the
    // listener road.
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 1));

    // Waits until both have been called; the failing function exactly once, so its throw is
    // neither retried nor fatal.
    m_browser->PumpUntil([&] { return !failing->calls.empty() && !listener->calls.empty(); }, kEventWait);
    EXPECT_EQ(failing->calls.size(), 1u);
    // A limit of 0 ms: the wait above already pumped, so only the recorded calls are read.
    auto events = WaitForEvents(listener, 1, 0ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].info, "t");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, NpapiPageFailureTest,
    ::testing::Values(PageFailureCase{"ListenerThrowsARuntimeError", PageRoad::Listener, PageThrows::RuntimeError},
                      PageFailureCase{"ListenerThrowsANumber", PageRoad::Listener, PageThrows::Number},
                      PageFailureCase{"StoredFunctionThrowsARuntimeError", PageRoad::StoredFunction,
                                      PageThrows::RuntimeError},
                      PageFailureCase{"StoredFunctionThrowsANumber", PageRoad::StoredFunction, PageThrows::Number},
                      PageFailureCase{"OnloadThrowsARuntimeError", PageRoad::Onload, PageThrows::RuntimeError},
                      PageFailureCase{"OnloadThrowsANumber", PageRoad::Onload, PageThrows::Number}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the clipboard ----

struct ClipboardCase {
    // The row's name in test listings.
    const char* name;
    // 0: a dropped file; else a rich-edit element of that type.
    int richEditType;
    // The file's name inside the pics.v2 folder.
    std::string fileName;
    // The file's size in 'g' bytes; 0 leaves the file unmade.
    size_t bytes;
    // The expected info: "0" for a read, "-1" for a failure.
    std::string info;
    // The file reported: "" for none, "source" for the clipboard's file, else the copy's name.
    std::string reported;
};

// Parameterized over ClipboardCase rows.
class NpapiClipboardReadTest : public NpapiPluginTest, public ::testing::WithParamInterface<ClipboardCase> {};

// Mode 4 with an init result above 0 reads the clipboard without the engine.
TEST_P(NpapiClipboardReadTest, ModeFourReadsTheClipboardPicture)
{
    // init_result 1 makes InitCapture give 1, and with it mode 4 reads the clipboard instead of
    // starting the engine.
    Prepare(EngineFiles::Standard, {{"init_result", "1"}});
    // The folder's name holds a dot, so a file without an extension still has a dot in its path.
    std::wstring folder = m_folder->path() + L"\\pics.v2";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring source = folder + L"\\" + Widen(GetParam().fileName);
    std::string bytes(GetParam().bytes, 'g');
    // A row of 0 bytes writes no file, so the clipboard names a file that does not exist.
    if (!bytes.empty())
        WriteFile(source, bytes);
    if (GetParam().richEditType == 0)
        PutFileOnClipboard(source);
    else
        PutRichEditOnClipboard(source, GetParam().richEditType);
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    ASSERT_EQ(InitCapture(instance), 1);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 4));
    auto events = WaitForEvents(listener, 1);
    // Cleared before the assertions, so a failed ASSERT cannot leave the picture on the clipboard
    // for the next test.
    ClearClipboard();
    // No start line: the engine took no part in the read.
    EXPECT_TRUE(StartCalls(m_folder->JournalPath()).empty());
    ASSERT_EQ(events.size(), 1u);
    if (GetParam().reported.empty()) {
        EXPECT_EQ(events[0], (CaptureEvent{4, 0, 0, 0, 0, "-1", "", ""}));
        return;
    }
    // "source" rows read the file in place; other rows name the copy, made in the work folder
    // under a fixed name.
    std::wstring reported = GetParam().reported == "source"
                                ? source
                                : m_folder->WorkDir() + Widen(GetParam().reported);
    EXPECT_EQ(events[0], (CaptureEvent{4, 0, 0, 0, 0, "0", Base64(bytes), Narrow(reported)}));
    // The reported file holds the same bytes, so a copy must be complete.
    EXPECT_EQ(ReadFile(reported), bytes);
}

// The smallest file read is 28 bytes; a name with a percent sign is copied through Relaycopy to a
// fixed name, and a type-5 element is copied under a .gif name even when its file ends in .png.
INSTANTIATE_TEST_SUITE_P(
    Files, NpapiClipboardReadTest,
    ::testing::Values(ClipboardCase{"TwentySevenBytes", 0, "small.png", 27, "-1", ""},
                      ClipboardCase{"TwentyEightBytes", 0, "enough.png", 28, "0", "source"},
                      ClipboardCase{"PercentCopiedThroughRelaycopy", 0, "a%20b.png", 64, "0",
                                    "SonvikClipPicture.png"},
                      ClipboardCase{"RichEditPicture", 1, "rich.png", 64, "0", "source"},
                      ClipboardCase{"RichEditGifCopiedAsGif", 5, "x.png", 64, "0",
                                    "SonvikClipPicture.gif"},
                      // Only a file named as a picture is copied or read.
                      ClipboardCase{"RichEditGifNotNamedAsPicture", 5, "x.tmp", 64, "-1", ""},
                      ClipboardCase{"RichEditFileNotNamedAsPicture", 1, "notes.txt", 64, "-1", ""},
                      // The folder's dot is no extension of the file.
                      ClipboardCase{"PercentWithoutExtension", 1, "a%20b", 64, "-1", ""},
                      ClipboardCase{"CopyFailsWithoutSource", 5, "missing.gif", 0, "-1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, EmptyClipboardReportsFailure)
{
    // With nothing on the clipboard the read fails with info "-1" and no content or path, still as
    // an event of type 4.
    Prepare(EngineFiles::Standard, {{"init_result", "1"}});
    ClearClipboard();
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 4));
    auto events = WaitForEvents(listener, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (CaptureEvent{4, 0, 0, 0, 0, "-1", "", ""}));
}

TEST_F(NpapiPluginTest, ModeFourWithInitResultZeroGoesToTheEngine)
{
    // With init result 0, mode 4 goes to the engine like any other mode: one start whose fourth
    // field is "4".
    Prepare(EngineFiles::Standard, {{"init_result", "0"}, {"report", "0"}});
    browser::Instance& instance = NewInstance();
    ASSERT_EQ(InitCapture(instance), 0);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 4));
    auto starts = StartCalls(m_folder->JournalPath());
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0][3], "4");
}

struct RequestCase {
    // The row's name in test listings.
    const char* name;
    // The engine's clipboard_request value.
    const char* code;
    // Whether that request makes the plug-in read the clipboard.
    bool readsClipboard;
};

// Parameterized over RequestCase rows.
class NpapiClipboardRequestTest : public NpapiPluginTest, public ::testing::WithParamInterface<RequestCase> {};

// The engine asks for the clipboard from its own thread before it reports type 2.
TEST_P(NpapiClipboardRequestTest, OnlyCodeOneReadsTheClipboard)
{
    // The engine asks for the clipboard with the row's code, then reports text "done" from its
    // thread after 100 ms with an empty rectangle.
    Prepare(EngineFiles::Standard, {{"clipboard_request", GetParam().code}, {"report_type", "2"},
                                    {"report_text", "done"}, {"report_rect", "0,0,0,0"},
                                    {"report_from", "thread"}, {"report_delay_ms", "100"}});
    std::wstring source = PutPictureOnClipboard();
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    ASSERT_TRUE(Capture(instance, "a.png", 0, 1));
    // Two events are awaited when code 1 reads the clipboard, one otherwise.
    auto events = WaitForEvents(listener, GetParam().readsClipboard ? 2 : 1);
    // 200 ms more, then every call is read again, so an event beyond those awaited fails the
    // comparison.
    m_browser->PumpFor(200ms);
    events = WaitForEvents(listener, 0, 0ms);
    ClearClipboard();
    std::vector<CaptureEvent> expected;
    if (GetParam().readsClipboard)
        expected.push_back(PictureRead(source));
    // The read's event comes before the report that follows it.
    expected.push_back({2, 0, 0, 0, 0, "done", "", ""});
    EXPECT_EQ(events, expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, NpapiClipboardRequestTest,
                         ::testing::Values(RequestCase{"Read", "1", true},
                                           RequestCase{"Other", "2", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- which object receives the reports, and destruction ----

// The process's committed private memory (Wine reports no PrivateUsage).
size_t CommittedBytes()
{
    // cb must hold the struct's size before the call; the zeroed counters give 0 if the call
    // fails, which goes unchecked.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    // PagefileUsage is the process's commit charge, which grows with the large texts the plug-in
    // keeps allocated.
    return counters.PagefileUsage;
}

TEST_F(NpapiPluginTest, EventOfARemovedElementThatTheBrowserDropsIsFreed)
{
    Prepare();
    // 12 MiB is 12,582,912 bytes; base64 writes 4 characters for every 3 bytes, 16,777,216, the
    // roughly 16 MB of each event.
    constexpr size_t kPictureBytes = 12 * 1024 * 1024;
    std::string picture(kPictureBytes, '\0');
    // The bytes vary along the picture instead of repeating one value.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>((i * 7919) ^ (i >> 11));
    std::wstring file = m_folder->path() + L"\\large.png";
    WriteFile(file, picture);
    // A type-3 report of the large file, made inside the start, with save 0.
    m_folder->SetControl({{"report_type", "3"}, {"report_text", Narrow(file)}, {"save", "0"}});

    // Each round's event (about 16 MB of base64) is still queued when its element goes away.
    auto round = [&] {
        // The element goes before the main loop runs, so the event built for it is still queued;
        // an ASSERT inside the lambda returns from the lambda only.
        browser::Instance& instance = NewInstance();
        Listen(instance);
        InitCapture(instance);
        ASSERT_TRUE(Capture(instance, "a.png", 0, 1));
        instance.Destroy();
    };
    round(); // the process-wide base64 text stays from here on
    // Measured after the first round, so one-time allocations stay out of the difference.
    size_t before = CommittedBytes();
    for (int i = 0; i < 5; ++i)
        round();
    size_t after = CommittedBytes();

    // Kept, the five events would hold about 80 MB.
    EXPECT_LT(after - std::min(before, after), 2 * kPictureBytes) << "from " << before << " to " << after;
}

struct PinCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const PinCase& row, std::ostream* out) { *out << row.name; }
    // Which engine file the folder gets.
    EngineFiles engine;
    // Whether InitCapture runs, which sends the parameter-19 callback to an engine that takes
    // parameters.
    bool initCapture;
    // Whether a capture leaves a held report behind.
    bool capture;
    // Whether the library is still in the process at the end.
    bool staysLoaded;
};

// Parameterized over PinCase rows.
class NpapiLibraryPinTest : public NpapiPluginTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(NpapiLibraryPinTest, LibraryStaysLoadedOnceTheEngineHoldsItsCallbacks)
{
    // The engine's report is held by the gate, so a capture leaves a thread waiting to call back
    // into the plug-in.
    Prepare(GetParam().engine);
    ReportGate gate(m_folder->path());
    m_folder->SetControl(HeldReport(gate, {{"report_type", "2"}}));
    browser::Instance& instance = NewInstance();
    if (GetParam().initCapture)
        InitCapture(instance);
    // Thread ids before the optional Capture: a capture adds its one report thread, no capture
    // none.
    std::set<DWORD> before = ThreadIds();
    if (GetParam().capture) {
        ASSERT_TRUE(Capture(instance, "a.png", 0, 1));
    }
    StartedThreads reportThreads(before);
    ASSERT_EQ(reportThreads.count() == 0, !GetParam().capture);

    // The browser lets go of the plug-in while the engine's report is still to come.
    m_instances.clear();
    m_browser.reset();
    // The library must still be in the process after the browser let go; the FreeLibrary below
    // then releases one reference, and the row says whether it stays.
    HMODULE library = ::GetModuleHandleW(m_folder->LibraryPath().c_str());
    ASSERT_NE(library, nullptr);
    ::FreeLibrary(library);

    // Only now does the report run into the plug-in's code: the process survives it.
    gate.Release();
    // The report threads must end within the limit, after that release, without bringing the
    // process down.
    EXPECT_TRUE(reportThreads.WaitForAll(kReportThreadWaitMs));
    // Compared as booleans: loaded or not.
    EXPECT_EQ(::GetModuleHandleW(m_folder->LibraryPath().c_str()) != nullptr, GetParam().staysLoaded);
}

// Without InitCapture or a capture the library unloads; the callback InitCapture sends keeps it,
// as does a capture whose report is still to come.
INSTANTIATE_TEST_SUITE_P(Callbacks, NpapiLibraryPinTest,
                         ::testing::Values(PinCase{"NoneGiven", EngineFiles::Standard, false, false, false},
                                           PinCase{"ClipboardCallback", EngineFiles::Standard, true, false, true},
                                           PinCase{"ReportStillToCome", EngineFiles::Standard, true, true, true},
                                           // No clipboard callback was given: the capture alone pins.
                                           PinCase{"ReportOfAnEngineWithoutParameters",
                                                   EngineFiles::WithoutParameters, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, ScriptingObjectDestroyedWhileTheEngineThreadReports)
{
    // The element is destroyed while the report thread waits, so the released report reaches no
    // listener, and no second start follows.
    Prepare();
    ReportGate gate(m_folder->path());
    m_folder->SetControl(HeldReport(gate, {{"report_type", "2"}}));
    browser::Instance& instance = NewInstance();
    PageFunction* listener = Listen(instance);
    InitCapture(instance);
    std::set<DWORD> before = ThreadIds();
    ASSERT_TRUE(Capture(instance, "a.png", 0, 1));
    StartedThreads reportThread(before);
    ASSERT_EQ(reportThread.count(), 1u);
    instance.Destroy();
    gate.Release();
    ASSERT_TRUE(reportThread.WaitForAll(kReportThreadWaitMs));
    m_browser->RunQueuedCalls();
    EXPECT_TRUE(listener->calls.empty());
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), 1u);
}

TEST_F(NpapiPluginTest, ReportStaysWithTheCapturingObjectWhenANewerOneIsMade)
{
    // An element made after the capture, with its own listener, gets none of the report; the
    // capturing element gets exactly one event.
    Prepare();
    ReportGate gate(m_folder->path());
    m_folder->SetControl(HeldReport(gate, {{"report_type", "2"}}));
    browser::Instance& first = NewInstance();
    PageFunction* firstListener = Listen(first);
    InitCapture(first);
    ASSERT_TRUE(Capture(first, "a.png", 0, 1));
    browser::Instance& second = NewInstance();
    PageFunction* secondListener = Listen(second);
    gate.Release();
    m_browser->PumpUntil([&] { return !firstListener->calls.empty() || !secondListener->calls.empty(); },
                         kEventWait);
    m_browser->PumpFor(200ms);
    EXPECT_EQ(firstListener->calls.size(), 1u);
    EXPECT_TRUE(secondListener->calls.empty());
}

TEST_F(NpapiPluginTest, DestroyingAnotherObjectLeavesReportsWithTheCapturingOne)
{
    // Destroying an element that did not capture changes nothing for the one that did.
    Prepare();
    ReportGate gate(m_folder->path());
    m_folder->SetControl(HeldReport(gate, {{"report_type", "2"}}));
    browser::Instance& first = NewInstance();
    browser::Instance& second = NewInstance();
    PageFunction* firstListener = Listen(first);
    PageFunction* secondListener = Listen(second);
    InitCapture(first);
    ASSERT_TRUE(Capture(first, "a.png", 0, 1));
    second.Destroy();
    gate.Release();
    auto events = WaitForEvents(firstListener, 1);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(secondListener->calls.empty());
}

// What a second page does with the plug-in while the first page holds the engine.
enum class SecondPage {
    // The second page only makes its element, stores a function and calls GetVersion.
    LoadsAndScripts,
    // It also calls InitCapture.
    InitialisesTheEngine,
    // It also sets parameter 1.
    SetsAParameter,
    // It also calls Capture with a name holding "..".
    CapturesARefusedName,
    // It also reads the clipboard in mode 4 with init result 1.
    ReadsTheClipboardAtOnce
};

struct SecondPageCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const SecondPageCase& row, std::ostream* out) { *out << row.name; }
    // What the second page adds.
    SecondPage does;
};

// Parameterized over SecondPageCase rows.
class NpapiSecondPageTest : public NpapiPluginTest, public ::testing::WithParamInterface<SecondPageCase> {};

// The engine asks for the clipboard and reports from its own thread once the test lets it, after
// a second page has loaded the plug-in during the first page's capture, as another tab of any
// site could: the element and its window, its scriptable object, a function stored under the
// event's name and a call, then what the case adds.
TEST_P(NpapiSecondPageTest, CaptureReportsAndClipboardReadsGoToTheCapturingPage)
{
    Prepare();
    ReportGate gate(m_folder->path());
    // One held report: the engine asks for the clipboard with code 1, then reports text "first".
    m_folder->SetControl(
        HeldReport(gate, {{"report_type", "2"}, {"report_text", "first"}, {"clipboard_request", "1"}}));
    // The picture is on the clipboard before the capture, so the engine's request reads it.
    std::wstring clipFile = PutPictureOnClipboard();
    browser::Instance& first = NewInstance();
    PageFunction* firstListener = Listen(first);
    InitCapture(first);
    ASSERT_TRUE(Capture(first, "a.png", 0, 1, 0, 0, 16, 16));

    browser::Instance& second = NewInstance();
    PageFunction* secondFunction = PageFunction::Create();
    // The second page's function is stored under the event's name, the road a page takes without
    // addEventListener.
    ASSERT_TRUE(second.SetProperty(kEvent, secondFunction));
    ASSERT_TRUE(second.Invoke("GetVersion", {}));
    switch (GetParam().does) {
    case SecondPage::LoadsAndScripts:
        break;
    case SecondPage::InitialisesTheEngine:
        InitCapture(second);
        break;
    case SecondPage::SetsAParameter:
        ASSERT_TRUE(second.Invoke("InitParam", {1, 5}));
        break;
    case SecondPage::CapturesARefusedName:
        ASSERT_TRUE(Capture(second, "..\\b.png", 0, 1));
        break;
    case SecondPage::ReadsTheClipboardAtOnce:
        // The first capture's report was settled when it started: the engine's answers may change.
        m_folder->SetControl({{"init_result", "1"}});
        ASSERT_EQ(InitCapture(second), 1);
        ASSERT_TRUE(Capture(second, "b.png", 0, 4));
        break;
    }
    gate.Release();
    // The read the first page receives, and the second page too in the last case, as its own read.
    const CaptureEvent clipboardRead = PictureRead(clipFile);
    // A read without the engine reports to the page that asked, and only that.
    std::vector<CaptureEvent> secondEvents;
    if (GetParam().does == SecondPage::ReadsTheClipboardAtOnce)
        secondEvents.push_back(clipboardRead);

    // Waits for the first page's two events, or for any event beyond what the second page should
    // get.
    m_browser->PumpUntil([&] { return firstListener->calls.size() >= 2 ||
                                      secondFunction->calls.size() > secondEvents.size(); },
                         kEventWait);
    ClearClipboard();
    // The second page receives exactly its expected events, empty in all but the last case.
    EXPECT_EQ(WaitForEvents(secondFunction, 0, 0ms), secondEvents);
    // Only the first page's start is journaled; nothing the second page did started the engine.
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), 1u);
    auto events = WaitForEvents(firstListener, 2, 0ms);
    ASSERT_EQ(events.size(), 2u);
    // The first page gets the clipboard read and then its text report, in that order.
    EXPECT_EQ(events[0], clipboardRead);
    EXPECT_EQ(events[1], (CaptureEvent{2, 0, 0, 16, 16, "first", "", ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NpapiSecondPageTest,
    ::testing::Values(SecondPageCase{"LoadsAndScripts", SecondPage::LoadsAndScripts},
                      SecondPageCase{"InitialisesTheEngine", SecondPage::InitialisesTheEngine},
                      SecondPageCase{"SetsAParameter", SecondPage::SetsAParameter},
                      SecondPageCase{"CapturesARefusedName", SecondPage::CapturesARefusedName},
                      SecondPageCase{"ReadsTheClipboardAtOnce", SecondPage::ReadsTheClipboardAtOnce}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NpapiPluginTest, ObjectDestroyedDuringItsCaptureLeavesItsReportsToNobody)
{
    // Once the capturing element is destroyed, neither its clipboard request nor its report
    // reaches the element made after it.
    Prepare();
    ReportGate gate(m_folder->path());
    m_folder->SetControl(HeldReport(gate, {{"report_type", "2"}, {"clipboard_request", "1"}}));
    browser::Instance& first = NewInstance();
    PageFunction* firstListener = Listen(first);
    InitCapture(first);
    std::set<DWORD> before = ThreadIds();
    ASSERT_TRUE(Capture(first, "a.png", 0, 1));
    StartedThreads reportThread(before);
    ASSERT_EQ(reportThread.count(), 1u);
    browser::Instance& second = NewInstance();
    PageFunction* secondListener = Listen(second);
    first.Destroy();
    gate.Release();

    ASSERT_TRUE(reportThread.WaitForAll(kReportThreadWaitMs));
    m_browser->RunQueuedCalls();
    EXPECT_TRUE(firstListener->calls.empty());
    EXPECT_TRUE(secondListener->calls.empty());

    // The page left over still captures for itself.
    m_folder->SetControl({{"report_type", "2"}, {"report_text", "second"}});
    // The remaining page initialises and captures again, and its own report reaches it.
    InitCapture(second);
    ASSERT_TRUE(Capture(second, "b.png", 0, 1));
    auto events = WaitForEvents(secondListener, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].info, "second");
}

// Rows of the holding test.
struct HoldingCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const HoldingCase& row, std::ostream* out) { *out << row.name; }
    // The type the engine reports for the first page's capture.
    const char* reportType;
    // The first page captures again before the engine has reported; both report, the first with
    // a type without event.
    bool capturesAgain;
    // The first page goes before its report comes, and before the second page's Capture.
    bool firstGoes;
};

// Parameterized over HoldingCase rows.
class NpapiEngineHoldingTest : public NpapiPluginTest, public ::testing::WithParamInterface<HoldingCase> {};

// The first page's engine asks for the clipboard and reports from its own thread once the test
// lets it, after a second page's Capture has returned. That Capture reaches no engine and takes
// neither the report nor the clipboard read, also when the first page has gone; once the first
// page's captures have their reports, the second page captures for itself.
TEST_P(NpapiEngineHoldingTest, AnotherPagesCaptureWaitsUntilTheHoldersReportsHaveCome)
{
    const HoldingCase& row = GetParam();
    Prepare();
    ReportGate gate(m_folder->path());
    // The first page's held report: a clipboard request, then the row's report type with text
    // "first".
    const EngineSettings heldReport =
        HeldReport(gate, {{"report_type", row.reportType}, {"report_text", "first"}, {"clipboard_request", "1"}});
    // The first of two starts reports a type without event, which still settles its capture.
    const EngineSettings firstOfTwo = HeldReport(gate, {{"report_type", "0"}});
    // With capturesAgain the control holds the type-0 settings for the first start and heldReport
    // for the second.
    m_folder->SetControl(row.capturesAgain ? firstOfTwo : heldReport);
    std::wstring clipFile = PutPictureOnClipboard();
    CapturingPage first = NewCapturingPage();
    CapturingPage second = NewCapturingPage();

    std::set<DWORD> before = ThreadIds();
    ASSERT_TRUE(Capture(first.instance, "a.png", 0, 1, 0, 0, 16, 16));
    if (row.capturesAgain) {
        // Switched before the second Capture, so the second start asks for the clipboard and
        // reports the row's type.
        m_folder->SetControl(heldReport);
        ASSERT_TRUE(Capture(first.instance, "a.png", 0, 1, 0, 0, 16, 16));
    }
    // One report thread and one start per first-page capture: 2 when it captures again, else 1.
    const size_t firstStarts = row.capturesAgain ? 2 : 1;
    StartedThreads reportThreads(before);
    ASSERT_EQ(reportThreads.count(), firstStarts);
    ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), firstStarts);
    if (row.firstGoes)
        first.instance.Destroy();
    // The second page's Capture returns true but starts nothing while the first page's reports are
    // due.
    ASSERT_TRUE(Capture(second.instance, "b.png", 0, 1, 0, 0, 8, 8));
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), firstStarts);
    gate.Release();

    ASSERT_TRUE(reportThreads.WaitForAll(kReportThreadWaitMs));
    std::vector<CaptureEvent> firstEvents;
    // A page that stayed gets the clipboard read and, for type 2, the text report; with
    // capturesAgain the first start's type 0 adds no event.
    if (!row.firstGoes) {
        firstEvents.push_back(PictureRead(clipFile));
        if (std::string(row.reportType) == "2")
            firstEvents.push_back({2, 0, 0, 16, 16, "first", "", ""});
        EXPECT_EQ(WaitForEvents(first.listener, firstEvents.size()), firstEvents);
    }
    ClearClipboard();
    // Queued calls run so an event wrongly sent to the second page would be recorded.
    m_browser->RunQueuedCalls();
    EXPECT_TRUE(second.listener->calls.empty());

    // Once every first-page report has come, the second page captures and hears its own report.
    ExpectCapturesForItself(second);
    if (!row.firstGoes) {
        // The first page gets nothing more from the second page's capture.
        EXPECT_EQ(first.listener->calls.size(), firstEvents.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NpapiEngineHoldingTest,
    ::testing::Values(HoldingCase{"FirstReports", "2", false, false},
                      // A report the page is not told of still settles its start.
                      HoldingCase{"FirstReportsATypeWithoutEvent", "0", false, false},
                      // A page's own second capture starts again, and both reports are its own.
                      HoldingCase{"FirstCapturesAgainThenReports", "2", true, false},
                      // The capture of a page that went still holds the engine, for no one.
                      HoldingCase{"FirstGoesBeforeItsReport", "2", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Page A goes while the engine's report of a picture file named for it is still to come; then
// pages B and C. B's Capture is refused until A's report has come, and A's picture reaches no one.
// B then captures; C's Capture is refused until B's report has come, which reaches B alone. C's
// own capture then reaches C.
TEST_F(NpapiPluginTest, PageGoneMidCaptureLeavesItsReportToNoOneAndEachLaterPageItsOwn)
{
    Prepare();
    // Two gates with names of their own, so A's and B's reports are released separately.
    ReportGate aGate(m_folder->path(), L"a report");
    ReportGate bGate(m_folder->path(), L"b report");
    // A's report names this file, with a space in its name, outside the work folder.
    const std::string picture = Narrow(m_folder->path()) + "\\page a.png";
    WriteFile(Widen(picture), std::string(60, 'p'));
    CapturingPage a = NewCapturingPage();
    CapturingPage b = NewCapturingPage();
    CapturingPage c = NewCapturingPage();

    m_folder->SetControl(HeldReport(aGate, {{"report_type", "3"}, {"report_text", picture}, {"save", "0"}}));
    std::set<DWORD> before = ThreadIds();
    // A's capture starts one report thread, held by aGate.
    ASSERT_TRUE(Capture(a.instance, "a.png", 0, 1, 0, 0, 16, 16));
    StartedThreads aReport(before);
    ASSERT_EQ(aReport.count(), 1u);
    // A goes while its report is still held.
    a.instance.Destroy();
    // B is refused while A's report is due: the call returns true but the journal still holds one
    // start.
    ASSERT_TRUE(Capture(b.instance, "b.png", 0, 1, 0, 0, 8, 8));
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), 1u);
    aGate.Release();
    ASSERT_TRUE(aReport.WaitForAll(kReportThreadWaitMs));
    m_browser->RunQueuedCalls();
    // A's picture reaches neither B nor C.
    EXPECT_TRUE(b.listener->calls.empty());
    EXPECT_TRUE(c.listener->calls.empty());

    m_folder->SetControl(HeldReport(bGate, {{"report_type", "2"}, {"report_text", "b"}}));
    before = ThreadIds();
    // With A's report in, B's capture starts the engine: two starts.
    ASSERT_TRUE(Capture(b.instance, "b.png", 0, 1, 0, 0, 8, 8));
    StartedThreads bReport(before);
    ASSERT_EQ(bReport.count(), 1u);
    ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), 2u);
    // C is refused while B's report is due.
    ASSERT_TRUE(Capture(c.instance, "c.png", 0, 1, 0, 0, 8, 8));
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), 2u);
    bGate.Release();
    ASSERT_TRUE(bReport.WaitForAll(kReportThreadWaitMs));
    // B receives its own text report, and only that.
    EXPECT_EQ(WaitForEvents(b.listener, 1), (std::vector<CaptureEvent>{{2, 0, 0, 8, 8, "b", "", ""}}));
    m_browser->RunQueuedCalls();
    EXPECT_TRUE(c.listener->calls.empty());

    // C then captures and receives its own report.
    ExpectCapturesForItself(c);
    EXPECT_EQ(b.listener->calls.size(), 1u);
}

// What the engine reports for one of a page's two captures.
enum class CaptureReport { Text, File, SavedPicture };

// Rows naming what the engine reports for the first and the second capture.
struct TwoCapturesCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const TwoCapturesCase& row, std::ostream* out) { *out << row.name; }
    // The report of the capture of "first.png".
    CaptureReport first;
    // The report of the capture of "second.png".
    CaptureReport second;
};

// Parameterized over TwoCapturesCase rows.
class NpapiTwoCapturesTest : public NpapiPluginTest, public ::testing::WithParamInterface<TwoCapturesCase> {
protected:
    // The engine's settings for the page's capture of stem + ".png", its report held by the gate,
    // and the event that report gives the page. The pictures' bytes differ with the stem: a saved
    // picture is a file the test puts at the capture's save path, a file report names one in the
    // test's folder.
    std::pair<EngineSettings, CaptureEvent> Report(CaptureReport report, const std::string& stem,
                                                   const ReportGate& gate) const
    {
        // Sixty copies of the stem's first letter, 'f' for "first" and 's' for "second", so the
        // two reports' contents differ.
        const std::string bytes(60, stem[0]);
        switch (report) {
        case CaptureReport::Text:
            return {HeldReport(gate, {{"report_type", "2"}, {"report_text", stem}}),
                    {2, 0, 0, 16, 16, stem, "", ""}};
        case CaptureReport::File: {
            // A file in the test's folder named after the stem, such as "first page.png".
            const std::string file = Narrow(m_folder->path()) + "\\" + stem + " page.png";
            WriteFile(Widen(file), bytes);
            return {HeldReport(gate, {{"report_type", "3"}, {"report_text", file}, {"save", "0"}}),
                    {3, 0, 0, 16, 16, file, Base64(bytes), file}};
        }
        case CaptureReport::SavedPicture: {
            // The same path a Capture of stem + ".png" saves to, written now; save 0 keeps the
            // engine from writing it, so the event holds these bytes.
            const std::string savePath = Narrow(m_folder->WorkDir()) + "sonvikcapture" + stem + ".png";
            WriteFile(Widen(savePath), bytes);
            return {HeldReport(gate, {{"report_type", "1"}, {"save", "0"}}),
                    {1, 0, 0, 16, 16, savePath, Base64(bytes), savePath}};
        }
        }
        // Past every enumerator's case; gives empty settings and an empty event.
        return {};
    }
};

// A page captures twice, as a double click does, and the engine holds both reports. Each report
// is the page's event of its own capture, in order, a saved picture read from that capture's
// path. Until the second report has come another page's Capture reaches no engine.
TEST_P(NpapiTwoCapturesTest, EachReportGivesThePageTheEventOfItsOwnCaptureInOrder)
{
    Prepare();
    ReportGate firstGate(m_folder->path(), L"first report");
    ReportGate secondGate(m_folder->path(), L"second report");
    CapturingPage page = NewCapturingPage();
    CapturingPage other = NewCapturingPage();
    // Report writes its files at once, before either capture starts.
    const auto [firstSettings, firstEvent] = Report(GetParam().first, "first", firstGate);
    const auto [secondSettings, secondEvent] = Report(GetParam().second, "second", secondGate);

    // The first capture starts with the first settings and the second with the second, each held
    // by its own gate.
    m_folder->SetControl(firstSettings);
    std::set<DWORD> before = ThreadIds();
    ASSERT_TRUE(Capture(page.instance, "first.png", 0, 1, 0, 0, 16, 16));
    StartedThreads firstReport(before);
    ASSERT_EQ(firstReport.count(), 1u);
    m_folder->SetControl(secondSettings);
    before = ThreadIds();
    ASSERT_TRUE(Capture(page.instance, "second.png", 0, 1, 0, 0, 16, 16));
    StartedThreads secondReport(before);
    ASSERT_EQ(secondReport.count(), 1u);

    // Only the first report is released, and the page gets exactly the first event.
    firstGate.Release();
    ASSERT_TRUE(firstReport.WaitForAll(kReportThreadWaitMs));
    EXPECT_EQ(WaitForEvents(page.listener, 1), std::vector<CaptureEvent>{firstEvent});
    // The other page is still refused while the second report is due: two starts remain.
    ASSERT_TRUE(Capture(other.instance, "b.png", 0, 1, 0, 0, 8, 8));
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), 2u);

    secondGate.Release();
    ASSERT_TRUE(secondReport.WaitForAll(kReportThreadWaitMs));
    // Both events, in capture order, each from its own capture.
    EXPECT_EQ(WaitForEvents(page.listener, 2), (std::vector<CaptureEvent>{firstEvent, secondEvent}));
    m_browser->RunQueuedCalls();
    EXPECT_EQ(page.listener->calls.size(), 2u);
    EXPECT_TRUE(other.listener->calls.empty());

    // Both reports are in: the other page captures for itself.
    ExpectCapturesForItself(other);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, NpapiTwoCapturesTest,
    ::testing::Values(TwoCapturesCase{"TextThenFile", CaptureReport::Text, CaptureReport::File},
                      TwoCapturesCase{"TwoSavedPictures", CaptureReport::SavedPicture,
                                      CaptureReport::SavedPicture},
                      // The file report sets the save path the page's picture methods use; the
                      // saved picture is still read from its own capture's path.
                      TwoCapturesCase{"FileThenSavedPicture", CaptureReport::File,
                                      CaptureReport::SavedPicture}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine's start throws: the page gets the engine's exception as its script error, and its
// capture leaves the record, so another page captures at once.
TEST_F(NpapiPluginTest, StartThatThrowsLeavesTheEngineFree)
{
    // throw 1 makes the engine's start throw.
    Prepare(EngineFiles::Standard, {{"throw", "1"}});
    CapturingPage first = NewCapturingPage();
    CapturingPage second = NewCapturingPage();

    // Capture returns false and the script error carries the engine's message; the start was still
    // journaled.
    EXPECT_FALSE(Capture(first.instance, "a.png", 0, 1));
    EXPECT_EQ(browser::Browser::LastException(), "the stand-in engine fails as told");
    ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), 1u);

    // The engine is free at once: the second page captures for itself, and the first page gets no
    // event.
    ExpectCapturesForItself(second);
    EXPECT_TRUE(first.listener->calls.empty());
}

struct BoundCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const BoundCase& row, std::ostream* out) { *out << row.name; }
    // Meanwhile the first page captures again every third of the bound (a page that captures
    // every 40 s, scaled), each report held by the engine behind the first.
    bool holderCapturesMeanwhile;
    // The engine asks for the clipboard before it makes the first page's first report.
    bool firstAsksForTheClipboard;
};

// Parameterized over BoundCase rows.
class NpapiHoldingBoundTest : public NpapiPluginTest, public ::testing::WithParamInterface<BoundCase> {};

// The first page's first report is held until after the bound (a few seconds in this build).
// Another page's Capture is refused until the bound has passed since the holding began, whatever
// the first page captured meanwhile; then it is let in, and every capture of the first page is
// given up. Their reports, and the clipboard request before them, reach no page, and the page let
// in receives its own report alone. A third page is refused until that report has come.
TEST_P(NpapiHoldingBoundTest, APageLetInPastTheBoundReceivesItsOwnReportAlone)
{
    const BoundCase& row = GetParam();
    // The build with the short holding bound, so the test waits seconds.
    Prepare(EngineFiles::Standard, {}, PluginBuild::ShortHoldingBound);
    ReportGate lateGate(m_folder->path(), L"late report");
    ReportGate otherGate(m_folder->path(), L"other report");
    CapturingPage first = NewCapturingPage();
    CapturingPage other = NewCapturingPage();
    CapturingPage third = NewCapturingPage();
    // The first page's first report, held by lateGate until the end.
    EngineSettings lateReport = HeldReport(lateGate, {{"report_type", "2"}, {"report_text", "late"}});
    if (row.firstAsksForTheClipboard)
        lateReport["clipboard_request"] = "1";
    // Reports of the first page's later captures come from a thread, with no gate of their own.
    const EngineSettings againReport = {{"report_type", "2"}, {"report_text", "again"}, {"report_from", "thread"}};
    const EngineSettings otherReport = HeldReport(otherGate, {{"report_type", "2"}, {"report_text", "other"}});

    m_folder->SetControl(lateReport);
    std::set<DWORD> before = ThreadIds();
    // Taken before Capture, so the time measured since is at least the time since the plug-in took
    // the capture.
    const ULONGLONG began = ::GetTickCount64();
    ASSERT_TRUE(Capture(first.instance, "a.png", 0, 1, 0, 0, 16, 16));
    size_t starts = 1;
    ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), starts);

    // First-page captures come every third of the bound: with a bound of 3000 ms, at 1000, 2000
    // and 3000 ms, and so on.
    ULONGLONG nextCaptureOfFirst = began + kShortHoldingBoundMs / 3;
    // Each pass tries the other page; a new start ends the loop, and the pump between passes keeps
    // the main loop running.
    for (;;) {
        if (row.holderCapturesMeanwhile && ::GetTickCount64() >= nextCaptureOfFirst) {
            m_folder->SetControl(againReport);
            ASSERT_TRUE(Capture(first.instance, "a.png", 0, 1, 0, 0, 16, 16));
            ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), ++starts);
            nextCaptureOfFirst += kShortHoldingBoundMs / 3;
        }
        // Rewritten every pass, since a capture of the first page may have just left againReport
        // in the file.
        m_folder->SetControl(otherReport);
        ASSERT_TRUE(Capture(other.instance, "b.png", 0, 1, 0, 0, 8, 8));
        if (StartCalls(m_folder->JournalPath()).size() > starts)
            break;
        // kBoundPassedWaitMs gives a minute beyond the bound before the test fails.
        ASSERT_LT(::GetTickCount64() - began, kBoundPassedWaitMs) << "the other page was never accepted";
        m_browser->PumpFor(100ms);
    }
    // The other page is let in no earlier than the bound.
    EXPECT_GE(::GetTickCount64() - began, kShortHoldingBoundMs);
    // Counts the other page's start.
    ++starts;
    m_folder->SetControl({{"report_type", "2"}, {"report_text", "third"}});
    // The third page is refused while the other page's report is due, so the count stays.
    ASSERT_TRUE(Capture(third.instance, "c.png", 0, 1, 0, 0, 8, 8));
    EXPECT_EQ(StartCalls(m_folder->JournalPath()).size(), starts);
    StartedThreads reportThreads(before);
    // One report thread per start, all begun since before.
    ASSERT_EQ(reportThreads.count(), starts);

    lateGate.Release();
    otherGate.Release();
    ASSERT_TRUE(reportThreads.WaitForAll(kReportThreadWaitMs));
    // The other page gets its own report alone; the first page gets none of its reports nor a
    // clipboard read, and the third gets nothing.
    EXPECT_EQ(WaitForEvents(other.listener, 1), (std::vector<CaptureEvent>{{2, 0, 0, 8, 8, "other", "", ""}}));
    m_browser->RunQueuedCalls();
    EXPECT_EQ(other.listener->calls.size(), 1u);
    EXPECT_TRUE(first.listener->calls.empty());
    EXPECT_TRUE(third.listener->calls.empty());

    // Once the other page's report is in, the third page captures for itself.
    ExpectCapturesForItself(third);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NpapiHoldingBoundTest,
    ::testing::Values(BoundCase{"FirstStartOnly", false, false},
                      BoundCase{"FirstCapturesEveryThirdOfTheBound", true, false},
                      BoundCase{"FirstAsksForTheClipboard", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What comes once the bound has passed while the first page's first report is still to come.
enum class PastTheBound {
    // The holder captures again after the bound, and no other page is let in.
    HolderCapturesAgain,
    // And another page is let in between the holder's two reports.
    HolderCapturesAgainThenAnotherPageIsLetIn,
    // Another page's Capture whose name the plug-in refuses.
    AnotherPageSendsARefusedName,
};

struct PastTheBoundCase {
    // The row's name, also printed in place of the row by PrintTo.
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const PastTheBoundCase& row, std::ostream* out) { *out << row.name; }
    // What follows once the bound has passed.
    PastTheBound then;
};

// Parameterized over PastTheBoundCase rows.
class NpapiPastTheBoundTest : public NpapiPluginTest, public ::testing::WithParamInterface<PastTheBoundCase> {};

// Neither the holder's own capture past the bound nor another page's refused name gives anything
// up: the holder receives each of its reports. A page let in past the bound gives up the holder's
// captures still to be reported: their reports reach no page, and the page let in receives its
// own alone.
TEST_P(NpapiPastTheBoundTest, TheHoldersReportsReachItUntilAnotherPageIsLetIn)
{
    const PastTheBound then = GetParam().then;
    Prepare(EngineFiles::Standard, {}, PluginBuild::ShortHoldingBound);
    ReportGate firstGate(m_folder->path(), L"first report");
    ReportGate secondGate(m_folder->path(), L"second report");
    ReportGate otherGate(m_folder->path(), L"other report");
    CapturingPage holder = NewCapturingPage();
    CapturingPage other = NewCapturingPage();
    // The first report's event, the same in every row.
    const CaptureEvent firstEvent{2, 0, 0, 16, 16, "first", "", ""};

    m_folder->SetControl(HeldReport(firstGate, {{"report_type", "2"}, {"report_text", "first"}}));
    std::set<DWORD> before = ThreadIds();
    ASSERT_TRUE(Capture(holder.instance, "first.png", 0, 1, 0, 0, 16, 16));
    // Taken after Capture returned, so the bound measured from here has also passed for the
    // plug-in.
    const ULONGLONG accepted = ::GetTickCount64();
    // Pumps until the bound has passed, at most kBoundPassedWaitMs.
    m_browser->PumpUntil([&] { return ::GetTickCount64() - accepted >= kShortHoldingBoundMs; },
                         std::chrono::milliseconds(kBoundPassedWaitMs));
    ASSERT_GE(::GetTickCount64() - accepted, kShortHoldingBoundMs);
    size_t starts = 1;
    // A refused name starts nothing, so starts stays 1.
    if (then == PastTheBound::AnotherPageSendsARefusedName) {
        ASSERT_TRUE(Capture(other.instance, "..\\b.png", 0, 1, 0, 0, 8, 8));
    } else {
        // The holder's second capture starts even past the bound, its report held by secondGate.
        m_folder->SetControl(HeldReport(secondGate, {{"report_type", "2"}, {"report_text", "second"}}));
        ASSERT_TRUE(Capture(holder.instance, "second.png", 0, 1, 0, 0, 16, 16));
        ++starts;
    }
    ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), starts);

    firstGate.Release();
    // The holder receives the first report in every row.
    EXPECT_EQ(WaitForEvents(holder.listener, 1), std::vector<CaptureEvent>{firstEvent});
    std::vector<CaptureEvent> holderEvents{firstEvent};
    std::vector<CaptureEvent> otherEvents;
    if (then == PastTheBound::HolderCapturesAgain)
        holderEvents.push_back({2, 0, 0, 16, 16, "second", "", ""});
    // With the first report in and the second due, another page is let in; its report is held by
    // otherGate.
    if (then == PastTheBound::HolderCapturesAgainThenAnotherPageIsLetIn) {
        m_folder->SetControl(HeldReport(otherGate, {{"report_type", "2"}, {"report_text", "other"}}));
        ASSERT_TRUE(Capture(other.instance, "b.png", 0, 1, 0, 0, 8, 8));
        ASSERT_EQ(StartCalls(m_folder->JournalPath()).size(), ++starts);
        otherEvents.push_back({2, 0, 0, 8, 8, "other", "", ""});
    }
    // before dates from ahead of the first capture, so the threads of every start are counted.
    StartedThreads reportThreads(before);
    secondGate.Release();
    otherGate.Release();
    ASSERT_TRUE(reportThreads.WaitForAll(kReportThreadWaitMs));
    // The holder gets the second report only in the first row; once another page is let in, that
    // report reaches no page.
    EXPECT_EQ(WaitForEvents(holder.listener, holderEvents.size()), holderEvents);
    EXPECT_EQ(WaitForEvents(other.listener, otherEvents.size()), otherEvents);
    m_browser->RunQueuedCalls();
    EXPECT_EQ(holder.listener->calls.size(), holderEvents.size());
    EXPECT_EQ(other.listener->calls.size(), otherEvents.size());

    // ExpectCapturesForItself needs a page without earlier events, so it runs only when the other
    // page was not let in.
    if (otherEvents.empty())
        ExpectCapturesForItself(other);
}

INSTANTIATE_TEST_SUITE_P(
    Then, NpapiPastTheBoundTest,
    ::testing::Values(PastTheBoundCase{"HolderCapturesAgain", PastTheBound::HolderCapturesAgain},
                      PastTheBoundCase{"HolderCapturesAgainThenAnotherPageIsLetIn",
                                       PastTheBound::HolderCapturesAgainThenAnotherPageIsLetIn},
                      PastTheBoundCase{"AnotherPageSendsARefusedName", PastTheBound::AnotherPageSendsARefusedName}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
