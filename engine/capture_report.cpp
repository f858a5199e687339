/*
 * Delivers a CaptureReport on the calling thread or on a new one. Each report sleeps for its
 * delay, waits for its file, then waits for its place. It asks for the clipboard, reports the
 * result, and releases its place so the next report can go.
 */
#include "engine/capture_report.h"

#include "common/unique_handle.h"

#include <memory>

namespace {

DWORD WINAPI ReportThread(void* parameter)
{
    // The thread owns the heap copy and deletes it after delivery.
    std::unique_ptr<CaptureReport> report(static_cast<CaptureReport*>(parameter));
    DeliverReport(*report);
    return 0;
}

constexpr DWORD kFileLookIntervalMs = 20;

void WaitForFile(const std::wstring& path)
{
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right when GetTickCount wraps around.
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount() - start < kReportAfterFileTimeoutMs)
        Sleep(kFileLookIntervalMs);
}

} // namespace

void DeliverReport(const CaptureReport& report)
{
    if (report.delayMs > 0)
        Sleep(static_cast<DWORD>(report.delayMs));
    if (!report.afterFile.empty())
        WaitForFile(report.afterFile);
    WaitForReportPlace(report.place);
    if (report.clipboardRequest && report.onClipboardRequest)
        report.onClipboardRequest(*report.clipboardRequest);
    if (report.onFinished)
        report.onFinished(report.resultType, report.x, report.y, report.width, report.height,
                          report.resultText.c_str());
    ReleaseReportPlace(report.place);
}

bool DeliverReportFromThread(const CaptureReport& report)
{
    auto copy = std::make_unique<CaptureReport>(report);
    // The report is copied because the caller's may be gone before the thread runs. Closing the
    // thread handle on return does not stop the thread.
    win::unique_handle_t thread(CreateThread(nullptr, 0, &ReportThread, copy.get(), 0, nullptr));
    if (!thread) {
        ReleaseReportPlace(report.place);
        return false;
    }
    copy.release(); // the thread owns it now
    return true;
}
