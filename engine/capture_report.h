// How the stand-in engine reports a capture to the front end: inside StartScreenCaptureW, or
// from a thread of its own after that call has returned; either way in the order of the starts.
#pragma once

#include "common/capture_engine_api.h"
#include "engine/report_order.h"

#include <optional>
#include <string>

// A test that forgets to make the file still gets its report, late.
constexpr DWORD kReportAfterFileTimeoutMs = 60000;

struct CaptureReport {
    CaptureFinishedCallback onFinished = nullptr;
    ClipboardRequestCallback onClipboardRequest = nullptr;
    // Asked of onClipboardRequest before the report, when both are set.
    std::optional<int> clipboardRequest;
    int delayMs = 0;
    // After the delay, the report waits until this file exists, for at most
    // kReportAfterFileTimeoutMs; empty: no wait.
    std::wstring afterFile;
    int resultType = CAPTURE_RESULT_SAVED;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string resultText; // UTF-8
    // Its place among the starts' reports (report_order.h).
    ReportPlace place = 0;
};

void DeliverReport(const CaptureReport& report);

// False when the thread cannot be started; the report is then not delivered, and later ones do
// not wait for it.
bool DeliverReportFromThread(const CaptureReport& report);
