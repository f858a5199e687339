// The stand-in engine loaded as the front ends load it, driven through its three exports; the
// journal, the control file and the saved picture are checked from outside.
#include "common/capture_engine_api.h"
#include "common/text_convert.h"
#include "common/unique_handle.h"

#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A null member means the library did not load or an export was not found; SetUp turns either into
// a failed assertion for every test.
struct Engine {
    HMODULE module = nullptr;
    InitScreenCaptureWFunc initScreenCapture = nullptr;
    InitCaptureParamWFunc initCaptureParam = nullptr;
    StartScreenCaptureWFunc startScreenCapture = nullptr;
};

// Loaded once and never unloaded, as in the front ends.
const Engine& LoadedEngine()
{
    // The function-local static is built once, on the first call, and the module is never freed.
    // The three function pointers therefore stay valid for the whole run.
    static const Engine engine = [] {
        Engine loaded;
        loaded.module = LoadLibraryW(ENGINE_LIBRARY_PATH);
        // When LoadLibraryW fails, the pointers stay null and the module is left as nullptr.
        if (loaded.module) {
            loaded.initScreenCapture =
                GetEngineProc<InitScreenCaptureWFunc>(loaded.module, kInitScreenCaptureWName);
            loaded.initCaptureParam =
                GetEngineProc<InitCaptureParamWFunc>(loaded.module, kInitCaptureParamWName);
            loaded.startScreenCapture =
                GetEngineProc<StartScreenCaptureWFunc>(loaded.module, kStartScreenCaptureWName);
        }
        return loaded;
    }();
    return engine;
}

// One finish callback's arguments, with the text copied into an owned string. The id of the
// calling thread lets tests tell inline reports from reports made on another thread.
struct Report {
    int resultType;
    int x, y, width, height;
    std::string text;
    DWORD threadId;
};

// What the engine called back, in order; "clipboard:<code>" and "finished" mark the sequence.
struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports;
    std::vector<std::string> sequence;
};

// The callbacks are plain functions with no context argument, so their log has to be global. SetUp
// clears it before each test.
CallbackLog g_callbacks;

void CAPTURE_CALLBACK_CALL OnFinished(int resultType, int x, int y, int width, int height,
                                      const char* resultText)
{
    // The lock is needed because thread reports arrive on engine threads while the test thread
    // reads the log.
    std::lock_guard<std::mutex> lock(g_callbacks.mutex);
    // A null resultText is stored as an empty string, so tests cannot tell the two apart.
    g_callbacks.reports.push_back(
        {resultType, x, y, width, height, resultText ? resultText : "", GetCurrentThreadId()});
    g_callbacks.sequence.push_back("finished");
    // The notification wakes WaitForReports. The clipboard callback sends none, because waits
    // count reports only.
    g_callbacks.changed.notify_all();
}

int CAPTURE_CALLBACK_CALL OnClipboardRequest(int requestCode)
{
    std::lock_guard<std::mutex> lock(g_callbacks.mutex);
    g_callbacks.sequence.push_back("clipboard:" + std::to_string(requestCode));
    // Code 1 is answered with 0, and any other code is echoed back: 7 returns 7.
    return requestCode == 1 ? 0 : requestCode;
}

std::string Narrow(const std::wstring& text)
{
    // Journal fields and report texts are compared as UTF-8, so expected wide texts are converted
    // the same way.
    return UnicodeToUtf8(text.c_str());
}

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    // getline yields nothing after a final tab: "a\t" would give only "a". The empty last field is
    // added here so that the field count stays right. An empty line gives no fields at all.
    if (!line.empty() && line.back() == '\t')
        fields.push_back(std::string());
    return fields;
}

std::string ReadBytes(const std::wstring& path)
{
    // Binary mode keeps the bytes as written, so signatures and line ends compare exactly. A
    // missing file reads as the empty string.
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class GdiplusScope {
public:
    // GDI+ must be started before any Bitmap exists and shut down after the last one is gone.
    // DecodedSize declares the scope before the bitmap, so the destruction order keeps this rule.
    GdiplusScope()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusScope() { Gdiplus::GdiplusShutdown(token); }

private:
    ULONG_PTR token = 0;
};

// Width and height of a picture file as GDI+ decodes it; 0 x 0 when it does not decode.
SIZE DecodedSize(const std::wstring& path)
{
    GdiplusScope gdiplus;
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(path.c_str()));
    // A file that does not decode gives either null or a bitmap whose status is not Ok. Both cases
    // count as 0 x 0.
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return SIZE{0, 0};
    return SIZE{static_cast<LONG>(picture->GetWidth()), static_cast<LONG>(picture->GetHeight())};
}

RECT VirtualScreen()
{
    // The virtual screen spans all monitors. Its origin is negative when a monitor lies left of or
    // above the primary one, so right and bottom are worked out as origin plus size.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = LoadedEngine();
        ASSERT_NE(engine.module, nullptr);
        ASSERT_NE(engine.initScreenCapture, nullptr);
        ASSERT_NE(engine.initCaptureParam, nullptr);
        ASSERT_NE(engine.startScreenCapture, nullptr);

        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised names contain '/'. For example, "Cases/EngineParamTest" and
        // "TheJournal.../PenSize" would become "Cases_EngineParamTest_TheJournal..._PenSize", one
        // folder name per test.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        // The narrow name is widened char by char, which suits the ASCII of test names. The
        // trailing backslash lets file names be appended directly.
        folder = std::wstring(temp) + L"engine_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::wstring(name.begin(), name.end()) + L"\\";
        // An existing folder is accepted as well, such as one left by a run that was cut short.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        journalPath = folder + L"journal.txt";
        controlPath = folder + L"control.txt";
        // The engine takes its journal and control file paths from these two variables; the tests
        // further down show that unsetting the journal variable stops journalling.
        SetEnvironmentVariableW(L"CAPTURE_ENGINE_JOURNAL", journalPath.c_str());
        SetEnvironmentVariableW(L"CAPTURE_ENGINE_CONTROL", controlPath.c_str());
        // Deleting both files makes every test start with an empty journal and no control file,
        // which means defaults.
        DeleteFileW(journalPath.c_str());
        DeleteFileW(controlPath.c_str());

        std::lock_guard<std::mutex> lock(g_callbacks.mutex);
        // Both logs are cleared under the same lock the callbacks take.
        g_callbacks.reports.clear();
        g_callbacks.sequence.clear();
    }

    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload does not throw, so cleanup problems such as a file still open
        // are ignored.
        std::filesystem::remove_all(folder, ignored);
        // Unsetting both variables keeps later calls in the process from writing into a folder
        // that has just been removed.
        SetEnvironmentVariableW(L"CAPTURE_ENGINE_JOURNAL", nullptr);
        SetEnvironmentVariableW(L"CAPTURE_ENGINE_CONTROL", nullptr);
    }

    void WriteControl(const std::string& text)
    {
        // Truncation replaces the previous control. An empty text leaves an empty file, which the
        // engine reads as all defaults.
        std::ofstream file(controlPath.c_str(), std::ios::binary | std::ios::trunc);
        file << text;
    }

    std::vector<std::vector<std::string>> JournalLines()
    {
        std::vector<std::vector<std::string>> lines;
        // Every journal line must end in LF. Text after the last LF fails the expectation and is
        // not returned; a CR before an LF stays in the last field.
        const std::string text = ReadBytes(journalPath);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "journal line without LF";
            if (end == std::string::npos)
                break;
            lines.push_back(SplitFields(text.substr(start, end - start)));
            start = end + 1;
        }
        return lines;
    }

    int Start(const std::wstring& savePath, int x, int y, int width, int height,
              CaptureFinishedCallback onFinished = OnFinished)
    {
        // The four arguments between the callback and the rectangle are passed as 0, 0, no window
        // and 0.
        return engine.startScreenCapture(savePath.c_str(), onFinished, 0, 0, nullptr, 0, x, y, width,
                                         height);
    }

    // The reports so far, after waiting up to timeoutMs for at least count of them.
    std::vector<Report> WaitForReports(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(g_callbacks.mutex);
        // The wait ends when enough reports are in or when the timeout passes; either way it
        // returns the reports held at that moment, so callers check the count themselves.
        g_callbacks.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return g_callbacks.reports.size() >= count; });
        return g_callbacks.reports;
    }

    std::vector<Report> ReportsNow()
    {
        std::lock_guard<std::mutex> lock(g_callbacks.mutex);
        // This takes no wait, for tests where the report must already have arrived inside the
        // call.
        return g_callbacks.reports;
    }

    std::vector<std::string> Sequence()
    {
        std::lock_guard<std::mutex> lock(g_callbacks.mutex);
        return g_callbacks.sequence;
    }

    Engine engine;
    std::wstring folder;
    std::wstring journalPath;
    std::wstring controlPath;
};

} // namespace

TEST_F(EngineTest, EveryCallAppendsOneJournalLineInCallOrder)
{
    // The key mixes ASCII with non-ASCII characters, so the journal must hold it in UTF-8.
    const wchar_t* key = L"key \u00e9\u622a";
    EXPECT_EQ(engine.initScreenCapture(key), 0);
    engine.initCaptureParam(CAPTURE_PARAM_100, 1);
    engine.initCaptureParam(CAPTURE_PARAM_SAVE_NAME, reinterpret_cast<INT_PTR>(L"Sonvik\u622a\u56fe"));
    const std::wstring savePath = folder + L"shot \u00e9.png";
    // The handle value is only written to the journal, as the decimal 4660 that 0x1234 equals.
    const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    engine.startScreenCapture(savePath.c_str(), OnFinished, 0, 0, window, 3, 10, 20, 30, 40);

    const auto lines = JournalLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"InitScreenCaptureW", Narrow(key)}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"InitCaptureParamW", "100", "1"}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{"InitCaptureParamW", "8", Narrow(L"Sonvik\u622a\u56fe")}));
    EXPECT_EQ(lines[3], (std::vector<std::string>{"StartScreenCaptureW", Narrow(savePath), "4660", "3",
                                                  "10", "20", "30", "40"}));
}

struct ParamCase {
    const char* name;
    int paramId;
    const wchar_t* text; // when set, the value is its address
    INT_PTR number;
    std::string journalValue;
};

void PrintTo(const ParamCase& c, std::ostream* out) { *out << c.name; }

class EngineParamTest : public EngineTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(EngineParamTest, TheJournalHoldsTextsAsUtf8AndOtherValuesAsDecimalNumbers)
{
    const ParamCase& c = GetParam();
    // For text rows the string's address is passed as the INT_PTR value. Other rows pass the
    // number itself.
    engine.initCaptureParam(c.paramId, c.text ? reinterpret_cast<INT_PTR>(c.text) : c.number);
    const auto lines = JournalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"InitCaptureParamW", std::to_string(c.paramId),
                                                  c.journalValue}));
}

// 0xFFAE00 is journalled as 16756224 and -1 keeps its sign. An unknown id counts as a number. A
// null address under a text id gives an empty field, while the clipboard callback id gives "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineParamTest,
    ::testing::Values(
        ParamCase{"PenSize", CAPTURE_PARAM_PEN_SIZE, nullptr, 2, "2"},
        ParamCase{"EditBorderColor", CAPTURE_PARAM_EDIT_BORDER_COLOR, nullptr, 0xFFAE00, "16756224"},
        ParamCase{"NegativeInteger", CAPTURE_PARAM_TRANSPARENT, nullptr, -1, "-1"},
        ParamCase{"UnknownIdIsANumber", 7, nullptr, 42, "42"},
        ParamCase{"MagnifierText", CAPTURE_PARAM_MAGNIFIER_LOGO_TEXT, L"\u00fcber", 0, "\xC3\xBC" "ber"},
        ParamCase{"EmptyText", CAPTURE_PARAM_TOOLBAR_TEXT, L"", 0, ""},
        ParamCase{"WatermarkPath", CAPTURE_PARAM_WATERMARK_PICTURE_PATH, L"C:\\w\\sonvik_watermark.png", 0,
                  "C:\\w\\sonvik_watermark.png"},
        ParamCase{"PageUrl", CAPTURE_PARAM_PAGE_URL, L"https://example.test/a?b=1", 0,
                  "https://example.test/a?b=1"},
        ParamCase{"TextIdWithNullAddress", CAPTURE_PARAM_MORE_INFO, nullptr, 0, ""},
        ParamCase{"NullClipboardCallback", CAPTURE_PARAM_CLIPBOARD_CALLBACK, nullptr, 0, "0"}),
    [](const ::testing::TestParamInfo<ParamCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, TheClipboardCallbackIsJournalledAsItsDecimalAddress)
{
    engine.initCaptureParam(CAPTURE_PARAM_CLIPBOARD_CALLBACK, reinterpret_cast<INT_PTR>(&OnClipboardRequest));
    const auto lines = JournalLines();
    ASSERT_EQ(lines.size(), 1u);
    // The address is formatted as an unsigned decimal through uintptr_t, the same way the journal
    // writes it.
    EXPECT_EQ(lines[0][2], std::to_string(reinterpret_cast<std::uintptr_t>(&OnClipboardRequest)));
}

TEST_F(EngineTest, WithoutAJournalVariableNothingIsWritten)
{
    SetEnvironmentVariableW(L"CAPTURE_ENGINE_JOURNAL", nullptr);
    engine.initScreenCapture(L"k");
    // SetUp deleted the journal, so missing attributes mean the file was never created.
    EXPECT_EQ(GetFileAttributesW(journalPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

struct PictureCase {
    const char* name;
    const wchar_t* fileName;
    std::string signature;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class EnginePictureTest : public EngineTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(EnginePictureTest, TheCaptureIsSavedWithTheEncoderOfTheExtension)
{
    const std::wstring savePath = folder + GetParam().fileName;
    Start(savePath, 0, 0, 64, 48);
    const std::string bytes = ReadBytes(savePath);
    // The size check comes first, so that a short or missing file fails here plainly.
    ASSERT_GE(bytes.size(), GetParam().signature.size());
    EXPECT_EQ(bytes.substr(0, GetParam().signature.size()), GetParam().signature);
    const SIZE size = DecodedSize(savePath);
    EXPECT_EQ(size.cx, 64);
    EXPECT_EQ(size.cy, 48);
}

// The extension chooses the encoder without regard to case, and a name with no extension gets
// JPEG. Each signature is the format's well-known leading bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnginePictureTest,
    ::testing::Values(PictureCase{"Png", L"shot.png", "\x89PNG\r\n\x1A\n"},
                      PictureCase{"UpperCasePng", L"SHOT.PNG", "\x89PNG\r\n\x1A\n"},
                      PictureCase{"Jpeg", L"shot.jpg", "\xFF\xD8\xFF"},
                      PictureCase{"NoExtensionIsJpeg", L"shot", "\xFF\xD8\xFF"},
                      PictureCase{"Bmp", L"shot.bmp", "BM"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, TheDefaultReportComesInsideTheCallWithTheSavePathAndTheCapturedRectangle)
{
    const std::wstring savePath = folder + L"shot \u622a.jpg";
    Start(savePath, 5, 6, 70, 50);
    // No wait is needed here: the default report is made inside StartScreenCapture, before it
    // returns.
    const auto reports = ReportsNow();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].resultType, CAPTURE_RESULT_SAVED);
    EXPECT_EQ(reports[0].text, Narrow(savePath));
    EXPECT_EQ(reports[0].x, 5);
    EXPECT_EQ(reports[0].y, 6);
    EXPECT_EQ(reports[0].width, 70);
    EXPECT_EQ(reports[0].height, 50);
    // The report came on the calling thread, which confirms the inline default.
    EXPECT_EQ(reports[0].threadId, GetCurrentThreadId());
}

struct WholeScreenCase {
    const char* name;
    int x, y, width, height;
};

void PrintTo(const WholeScreenCase& c, std::ostream* out) { *out << c.name; }

class EngineWholeScreenTest : public EngineTest, public ::testing::WithParamInterface<WholeScreenCase> {};

TEST_P(EngineWholeScreenTest, AZeroWidthOrHeightCapturesTheWholeVirtualScreen)
{
    const WholeScreenCase& c = GetParam();
    const std::wstring savePath = folder + L"whole.png";
    // A zero width or height ignores the given x and y and captures the whole virtual screen.
    Start(savePath, c.x, c.y, c.width, c.height);
    const RECT screen = VirtualScreen();
    const auto reports = ReportsNow();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].x, screen.left);
    EXPECT_EQ(reports[0].y, screen.top);
    EXPECT_EQ(reports[0].width, screen.right - screen.left);
    EXPECT_EQ(reports[0].height, screen.bottom - screen.top);
    // The saved picture must have the size of the virtual screen as well, not just the report.
    const SIZE size = DecodedSize(savePath);
    EXPECT_EQ(size.cx, screen.right - screen.left);
    EXPECT_EQ(size.cy, screen.bottom - screen.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineWholeScreenTest,
                         ::testing::Values(WholeScreenCase{"AllZero", 0, 0, 0, 0},
                                           WholeScreenCase{"ZeroWidth", 10, 10, 0, 50},
                                           WholeScreenCase{"ZeroHeight", 10, 10, 50, 0}),
                         [](const ::testing::TestParamInfo<WholeScreenCase>& info) {
                             return std::string(info.param.name);
                         });

struct ReportControlCase {
    const char* name;
    std::string control;
    int resultType;
    std::string text; // "<save path>" stands for the save path in UTF-8
    RECT rect;        // x, y, width, height
};

void PrintTo(const ReportControlCase& c, std::ostream* out) { *out << c.name; }

class EngineReportControlTest : public EngineTest, public ::testing::WithParamInterface<ReportControlCase> {};

TEST_P(EngineReportControlTest, TheControlFileSetsTheReportedTypeTextAndRectangle)
{
    const ReportControlCase& c = GetParam();
    WriteControl(c.control);
    const std::wstring savePath = folder + L"shot.png";
    Start(savePath, 1, 2, 30, 40);
    const auto reports = ReportsNow();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].resultType, c.resultType);
    // The "<save path>" placeholder is replaced here by the UTF-8 save path.
    EXPECT_EQ(reports[0].text, c.text == "<save path>" ? Narrow(savePath) : c.text);
    EXPECT_EQ(reports[0].x, c.rect.left);
    EXPECT_EQ(reports[0].y, c.rect.top);
    // RECT only carries the numbers: right holds the width and bottom the height.
    EXPECT_EQ(reports[0].width, c.rect.right);
    EXPECT_EQ(reports[0].height, c.rect.bottom);
}

// Rows show that CR LF line ends work and that an empty report_text overrides the path. Unknown
// keys, a non-numeric type, a three-number rectangle, a line without '=' and a negative delay are
// all ignored. A leading byte order mark is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineReportControlTest,
    ::testing::Values(
        ReportControlCase{"MissingFileGivesDefaults", "", 1, "<save path>", {1, 2, 30, 40}},
        ReportControlCase{"TextType", "report_type=2\nreport_text=hello \xC3\xBC\n", 2, "hello \xC3\xBC",
                          {1, 2, 30, 40}},
        ReportControlCase{"TextTypeWithoutTextIsEmpty", "report_type=2\n", 2, "", {1, 2, 30, 40}},
        ReportControlCase{"FileTypeWithPath", "report_type=3\r\nreport_text=C:\\pics\\a.png\r\n", 3,
                          "C:\\pics\\a.png", {1, 2, 30, 40}},
        ReportControlCase{"EmptyTextOverridesThePath", "report_text=\n", 1, "", {1, 2, 30, 40}},
        ReportControlCase{"Rectangle", "report_rect=-5,6,700,800\n", 1, "<save path>", {-5, 6, 700, 800}},
        ReportControlCase{"UnknownKeysAndBadValuesAreIgnored",
                          "colour=blue\nreport_type=two\nreport_rect=1,2,3\nnot a setting\nreport_delay_ms=-4\n",
                          1, "<save path>", {1, 2, 30, 40}},
        ReportControlCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBFreport_type=2\n", 2, "", {1, 2, 30, 40}}),
    [](const ::testing::TestParamInfo<ReportControlCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, AThreadReportArrivesAfterTheCallHasReturnedOnAnotherThread)
{
    // The report comes from an engine thread after a 300 ms delay, so the call returns before it.
    WriteControl("report_from=thread\nreport_delay_ms=300\n");
    const std::wstring savePath = folder + L"later.png";
    Start(savePath, 0, 0, 20, 20);
    // This check runs right after the call returns, well inside the 300 ms delay.
    EXPECT_TRUE(ReportsNow().empty());
    const auto reports = WaitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(reports[0].text, Narrow(savePath));
    EXPECT_EQ(reports[0].width, 20);
}

TEST_F(EngineTest, AnInlineReportWaitsForTheDelayBeforeTheCallReturns)
{
    WriteControl("report_delay_ms=300\n");
    const DWORD before = GetTickCount();
    Start(folder + L"delayed.png", 0, 0, 20, 20);
    // The bound is 280 ms rather than 300 to allow for the coarse steps of GetTickCount.
    EXPECT_GE(GetTickCount() - before, 280u);
    EXPECT_EQ(ReportsNow().size(), 1u);
}

// Reports keep the order of their starts: one held back by its file holds back a later one that
// is free to go, inline or from a thread; a start told not to report holds back nothing.
TEST_F(EngineTest, AReportHeldBackByItsFileHoldsBackTheLaterOnes)
{
    // The gated start's report waits until this file exists. Its name contains a space, which must
    // survive the control file.
    const std::wstring gate = folder + L"report now";
    WriteControl("report_from=thread\nreport_after=" + Narrow(gate) + "\n");
    Start(folder + L"gated.png", 0, 0, 20, 20);
    // The control file is read afresh at each call, so each WriteControl sets only the next
    // start's behaviour.
    WriteControl("report=0\n");
    Start(folder + L"silent.png", 0, 0, 20, 20);
    WriteControl("report_from=thread\n");
    Start(folder + L"free.png", 0, 0, 20, 20);
    // The free thread report waits behind the gated one, so nothing has arrived yet.
    EXPECT_TRUE(ReportsNow().empty());
    // The inline start's report is held back too, so its Start call does not return until the gate
    // opens. Running it on another thread leaves this thread free to create the gate.
    std::thread inlineStart([&] {
        // An empty control gives this start the default, an inline report.
        WriteControl("");
        Start(folder + L"inline.png", 0, 0, 20, 20);
    });
    // Creating the gate file releases the held report and, behind it, the later ones. CREATE_NEW
    // fails if the file already exists.
    win::unique_file file(CreateFileW(gate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    // After the join, the inline start has returned, so its report is in.
    inlineStart.join();
    const auto reports = WaitForReports(3);
    // Three reports, not four: the start with report=0 adds none, and it holds none of the others
    // back.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].text, Narrow(folder + L"gated.png"));
    EXPECT_EQ(reports[1].text, Narrow(folder + L"free.png"));
    EXPECT_EQ(reports[2].text, Narrow(folder + L"inline.png"));
}

struct ClipboardCase {
    const char* name;
    int code;
};

void PrintTo(const ClipboardCase& c, std::ostream* out) { *out << c.name; }

class EngineClipboardTest : public EngineTest, public ::testing::WithParamInterface<ClipboardCase> {};

TEST_P(EngineClipboardTest, TheClipboardRequestGoesToTheRegisteredCallbackBeforeTheReport)
{
    engine.initCaptureParam(CAPTURE_PARAM_CLIPBOARD_CALLBACK, reinterpret_cast<INT_PTR>(&OnClipboardRequest));
    WriteControl("clipboard_request=" + std::to_string(GetParam().code) + "\n");
    Start(folder + L"shot.png", 0, 0, 10, 10);
    // The clipboard request must come before the finish report in the sequence.
    EXPECT_EQ(Sequence(),
              (std::vector<std::string>{"clipboard:" + std::to_string(GetParam().code), "finished"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineClipboardTest,
                         ::testing::Values(ClipboardCase{"PictureRequest", 1}, ClipboardCase{"OtherCode", 7}),
                         [](const ::testing::TestParamInfo<ClipboardCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EngineTest, AClipboardRequestWithoutARegisteredCallbackOnlyReports)
{
    // A zero value unregisters the callback, so the sequence shows only "finished".
    engine.initCaptureParam(CAPTURE_PARAM_CLIPBOARD_CALLBACK, 0);
    WriteControl("clipboard_request=1\n");
    Start(folder + L"shot.png", 0, 0, 10, 10);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"finished"}));
}

TEST_F(EngineTest, TheClipboardRequestFromTheEngineThreadComesBeforeItsReport)
{
    engine.initCaptureParam(CAPTURE_PARAM_CLIPBOARD_CALLBACK, reinterpret_cast<INT_PTR>(&OnClipboardRequest));
    WriteControl("report_from=thread\nclipboard_request=1\n");
    Start(folder + L"shot.png", 0, 0, 10, 10);
    // The request and the report both come from an engine thread, so the test waits for the report
    // before reading the sequence.
    WaitForReports(1);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"clipboard:1", "finished"}));
}

struct InitResultCase {
    const char* name;
    std::string control;
    int expected;
};

void PrintTo(const InitResultCase& c, std::ostream* out) { *out << c.name; }

class EngineInitResultTest : public EngineTest, public ::testing::WithParamInterface<InitResultCase> {};

TEST_P(EngineInitResultTest, InitScreenCaptureReturnsTheControlledResult)
{
    WriteControl(GetParam().control);
    // A value that is not a number falls back to the default 0.
    EXPECT_EQ(engine.initScreenCapture(L"key"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineInitResultTest,
                         ::testing::Values(InitResultCase{"Default", "", 0},
                                           InitResultCase{"One", "init_result=1\n", 1},
                                           InitResultCase{"Negative", "init_result=-3\n", -3},
                                           InitResultCase{"NotANumber", "init_result=x\n", 0}),
                         [](const ::testing::TestParamInfo<InitResultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EngineTest, TheControlFileIsReadAfreshAtEveryCall)
{
    WriteControl("init_result=1\n");
    EXPECT_EQ(engine.initScreenCapture(L"key"), 1);
    WriteControl("init_result=2\n");
    EXPECT_EQ(engine.initScreenCapture(L"key"), 2);
    // Once the control file is deleted, the next call returns to the default.
    DeleteFileW(controlPath.c_str());
    EXPECT_EQ(engine.initScreenCapture(L"key"), 0);
}

TEST_F(EngineTest, WithSaveOffNoFileIsWrittenButTheReportComes)
{
    WriteControl("save=0\n");
    const std::wstring savePath = folder + L"unsaved.png";
    Start(savePath, 0, 0, 10, 10);
    // No file is written, yet the report still comes.
    EXPECT_EQ(GetFileAttributesW(savePath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReportsNow().size(), 1u);
}

TEST_F(EngineTest, WithReportOffThePictureIsSavedButNothingIsReported)
{
    WriteControl("report=0\n");
    const std::wstring savePath = folder + L"silent.png";
    Start(savePath, 0, 0, 10, 10);
    EXPECT_NE(GetFileAttributesW(savePath.c_str()), INVALID_FILE_ATTRIBUTES);
    // The 300 ms wait leaves time for a late report; none must arrive.
    EXPECT_TRUE(WaitForReports(1, 300).empty());
}

TEST_F(EngineTest, ANullFinishCallbackIsNotCalled)
{
    const std::wstring savePath = folder + L"nocallback.png";
    // With no callback the picture is still saved, and nothing is logged.
    Start(savePath, 0, 0, 10, 10, nullptr);
    EXPECT_NE(GetFileAttributesW(savePath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ReportsNow().empty());
}

namespace {

// The filter runs on the faulting engine thread while the test thread reads these fields, so the
// shared values are atomic. The event handle is set before the fault.
struct FaultLog {
    std::atomic<DWORD> code{0};
    std::atomic<DWORD> threadId{0};
    // The faulting thread, opened before the event is set: the test waits for its end.
    std::atomic<HANDLE> thread{nullptr};
    HANDLE seen = nullptr;
};

FaultLog g_fault;

// Notes the fault and ends only the faulting thread, so that this process lives on.
LONG WINAPI NoteFaultAndEndThread(EXCEPTION_POINTERS* exception)
{
    g_fault.code = exception->ExceptionRecord->ExceptionCode;
    g_fault.threadId = GetCurrentThreadId();
    // The SYNCHRONIZE handle lets the test wait for this thread to end. It is opened before the
    // event is set, so the woken test finds it.
    g_fault.thread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    SetEvent(g_fault.seen);
    // The engine thread ends from inside the filter. The exception therefore never reaches the
    // default handling, and the process lives on.
    ExitThread(0);
}

} // namespace

TEST_F(EngineTest, CrashRaisesAnUnhandledAccessViolationOnAnEngineThreadInsteadOfCapturing)
{
    win::unique_handle_t seen(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(seen);
    g_fault.seen = seen.get();
    // The previous filter is kept so that it can be put back after the test.
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(NoteFaultAndEndThread);
    WriteControl("crash=1\n");
    const std::wstring savePath = folder + L"crash.png";
    Start(savePath, 0, 0, 10, 10);
    // The test waits up to five seconds for the filter to note the fault.
    EXPECT_EQ(WaitForSingleObject(seen.get(), 5000), WAIT_OBJECT_0);
    // The process must not end while the faulting thread is still inside the filter.
    const win::unique_handle_t thread(g_fault.thread.exchange(nullptr));
    // Without a thread handle the result is WAIT_FAILED, so the expectation below fails.
    const DWORD threadEnd = thread ? WaitForSingleObject(thread.get(), 5000) : WAIT_FAILED;
    // The old filter is put back only after the faulting thread has ended.
    SetUnhandledExceptionFilter(previous);
    EXPECT_EQ(threadEnd, static_cast<DWORD>(WAIT_OBJECT_0)) << "the faulting thread has ended";
    EXPECT_EQ(g_fault.code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    // The fault must happen on an engine thread, not on the thread that called StartScreenCapture.
    EXPECT_NE(g_fault.threadId, GetCurrentThreadId());
    EXPECT_EQ(GetFileAttributesW(savePath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ReportsNow().empty());
}

TEST_F(EngineTest, ThrowLetsACppExceptionOutOfTheCallInsteadOfCapturing)
{
    WriteControl("throw=1\n");
    const std::wstring savePath = folder + L"thrown.png";
    // The exception passes out of StartScreenCapture through the function pointer.
    // EXPECT_ANY_THROW accepts any exception type.
    EXPECT_ANY_THROW(Start(savePath, 0, 0, 10, 10));
    EXPECT_EQ(GetFileAttributesW(savePath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ReportsNow().empty());
}
