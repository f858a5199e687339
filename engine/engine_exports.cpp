// The three exports of the stand-in capture engine: each call goes to the journal, and the control
// file decides what the engine answers and how it reports.
#include "common/capture_engine_api.h"
#include "common/text_convert.h"
#include "engine/capture_report.h"
#include "engine/engine_control.h"
#include "engine/engine_journal.h"
#include "engine/fault_thread.h"
#include "engine/screen_grab.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// Parameter 19; the calls may come from any thread of the front end.
std::atomic<ClipboardRequestCallback> g_clipboardRequestCallback{nullptr};

// A null text becomes an empty journal field rather than a failed conversion.
std::string Utf8(const wchar_t* text)
{
    return text ? UnicodeToUtf8(text) : std::string();
}

// Writes the address as an unsigned decimal number; null gives "0".
std::string Decimal(const void* address)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(address));
}

// For text parameters the value is read as a pointer to a wide string. The clipboard callback is
// journaled as its address, and any other value as a signed integer.
std::string ParamValueText(int paramId, INT_PTR paramValue)
{
    if (IsTextCaptureParam(paramId))
        return Utf8(reinterpret_cast<const wchar_t*>(paramValue));
    if (paramId == CAPTURE_PARAM_CLIPBOARD_CALLBACK)
        return Decimal(reinterpret_cast<const void*>(paramValue));
    return std::to_string(paramValue);
}

// TakeReportPlace is called only here, so only starts that report take a place in the report
// order. The rectangle from the control file wins over the captured one: captured {10,20,110,70}
// with no override gives x 10, y 20, width 100, height 50. Explicit text wins. Otherwise a saved
// result carries the save path, and any other type keeps the report's default text.
CaptureReport MakeReport(const EngineControl& control, CaptureFinishedCallback onFinished,
                         const RECT& captured, const std::string& savePathUtf8)
{
    CaptureReport report;
    report.onFinished = onFinished;
    report.onClipboardRequest = g_clipboardRequestCallback;
    report.clipboardRequest = control.clipboardRequest;
    report.delayMs = control.reportDelayMs;
    report.afterFile = control.reportAfterFile;
    report.resultType = control.reportType;
    report.place = TakeReportPlace();
    if (control.hasReportRect) {
        report.x = control.reportX;
        report.y = control.reportY;
        report.width = control.reportWidth;
        report.height = control.reportHeight;
    } else {
        report.x = captured.left;
        report.y = captured.top;
        report.width = captured.right - captured.left;
        report.height = captured.bottom - captured.top;
    }
    if (control.reportText)
        report.resultText = *control.reportText;
    else if (control.reportType == CAPTURE_RESULT_SAVED)
        report.resultText = savePathUtf8;
    return report;
}

} // namespace

extern "C" {

int CAPTURE_ENGINE_CALL InitScreenCaptureW(const wchar_t* key)
{
    AppendJournalLine({"InitScreenCaptureW", Utf8(key)});
    // The control file is read on each call, so the answer can change from one call to the next.
    return ReadEngineControl().initResult;
}

int CAPTURE_ENGINE_CALL InitCaptureParamW(int paramId, INT_PTR paramValue)
{
    AppendJournalLine(
        {"InitCaptureParamW", std::to_string(paramId), ParamValueText(paramId, paramValue)});
    // Only the clipboard parameter is kept; MakeReport copies it into each later report. Every
    // parameter returns 0.
    if (paramId == CAPTURE_PARAM_CLIPBOARD_CALLBACK)
        g_clipboardRequestCallback = reinterpret_cast<ClipboardRequestCallback>(paramValue);
    return 0;
}

int CAPTURE_ENGINE_CALL StartScreenCaptureW(const wchar_t* savePath, CaptureFinishedCallback onFinished,
                                            int reserved1, int reserved2, HWND currentWindow,
                                            int autoCaptureFlag, int x, int y, int width, int height)
{
    (void)reserved1;
    (void)reserved2;
    const std::string savePathUtf8 = Utf8(savePath);
    // The call is journaled before the control file is read, so starts that crash or throw still
    // appear in the journal.
    AppendJournalLine({"StartScreenCaptureW", savePathUtf8, Decimal(currentWindow),
                       std::to_string(autoCaptureFlag), std::to_string(x), std::to_string(y),
                       std::to_string(width), std::to_string(height)});

    const EngineControl control = ReadEngineControl();
    // The fault happens on another thread. This call returns 0 with no capture, no report and no
    // place taken.
    if (control.crash) {
        StartFaultingThread();
        return 0;
    }
    if (control.throwException)
        throw std::runtime_error("the stand-in engine fails as told");
    // A width or height of 0 means the whole virtual screen.
    const RECT captured = ResolveCaptureRect(x, y, width, height);
    // A null save path skips the file. The report goes out whether or not the file was written.
    if (control.save && savePath)
        CaptureScreenToFile(captured, savePath);
    // Returning here takes no report place, so later reports do not wait for this start.
    if (!control.report)
        return 0;
    const CaptureReport report = MakeReport(control, onFinished, captured, savePathUtf8);
    // Inline delivery calls back before this function returns; thread delivery may call back after
    // it.
    if (control.reportFromThread)
        DeliverReportFromThread(report);
    else
        DeliverReport(report);
    return 0;
}

} // extern "C"

// The exports must have exactly the types the front ends call them through (stdcall on 32-bit).
static_assert(std::is_same<decltype(&InitScreenCaptureW), InitScreenCaptureWFunc>::value,
              "InitScreenCaptureW does not match its pointer type");
static_assert(std::is_same<decltype(&InitCaptureParamW), InitCaptureParamWFunc>::value,
              "InitCaptureParamW does not match its pointer type");
static_assert(std::is_same<decltype(&StartScreenCaptureW), StartScreenCaptureWFunc>::value,
              "StartScreenCaptureW does not match its pointer type");
