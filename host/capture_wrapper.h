// The host's bridge between capture commands and the engine library: it loads the engine, sends
// a command's settings to it, runs the capture on the UI thread, turns the engine's report (or a
// clipboard picture) into the result record and queues that for the page that asked.
#pragma once

#include "common/capture_engine_api.h"
#include "host/callback_record.h"
#include "host/capture_param.h"
#include "host/host_capture_record.h"
#include "host/websocket_connection.h"

#include <windows.h>

#include <string>

// Asks the UI thread to run a capture; posted with wParam 0 and lParam 0.
constexpr UINT WM_START_CAPTURE = WM_APP + 0x70;

// A command text shorter than this (ANSI bytes, after decoding) is answered "wronginput".
constexpr size_t kMinCommandLength = 30;

// The window that receives WM_START_CAPTURE; null until SetCaptureWindow.
extern HWND g_captureWindow;
// The last command parsed by HandleCommand or by the native-messaging mode.
extern CaptureParam g_captureParam;
// The current result.
extern CallBackStru g_captureResult;
// The writable work folder and the clipboard pictures' folder, each with a trailing backslash.
extern std::wstring g_workFolder;
extern std::wstring g_clipFolder;
// The picture file of the latest start; each capture in the record keeps its own.
extern std::wstring g_savePath;
// The last result of InitScreenCaptureW; -1 until a command has been applied.
extern int g_initResult;

// The engine library, loaded once and never freed, and its entry points (null when missing).
extern HMODULE g_engineModule;
extern StartScreenCaptureWFunc g_pfnStartScreenCaptureW;
extern InitScreenCaptureWFunc g_pfnInitScreenCaptureW;
extern InitCaptureParamWFunc g_pfnInitCaptureParamW;

// The result hand-off of the pipe's and the start-up's captures, read and written only under
// g_locker: the page that sent the last command (empty when none waits) and the text waiting to be
// sent to it ("1" and the result JSON in UTF-8; empty when none). A page's own results go to it
// directly.
extern WebSocketConnectionRef g_pendingConnection;
extern std::string g_pendingMessage;

class SonvikCaptureWrapper {
public:
    virtual ~SonvikCaptureWrapper() {}

    static void SetCaptureWindow(HWND window);
    // Resets the result, chooses the work folder and loads the engine library.
    static void Init();
    static void ResetResult();
    // The one place that decides what a command text (UTF-8, URL-encoded) does, whoever sent it:
    // it sends the settings to the engine and asks the UI thread for the capture, or answers the
    // text. A capture is refused while another caller holds the engine; any other text of the
    // pipe or the start-up touches nothing, and a page's touches nothing of a capture a page
    // holds. A page's text otherwise takes the result hand-off. Returns the page's answer, sent
    // on its own connection; empty when there is none.
    static std::string HandleCommand(const std::string& commandText, const EngineCaller& caller);
    static void ApplyCaptureParam(const CaptureParam& param);
    // Runs one capture on the UI thread; returns as soon as the engine call or the clipboard
    // read returns. Always 1.
    static int DoCapture();
    static void CAPTURE_CALLBACK_CALL OnCaptureFinished(int resultType, int x, int y, int width,
                                                        int height, const char* resultText);
    // Reads the clipboard for the reader, whose result it is: 0 when the clipboard offered a text
    // or a path, -1 when it offered nothing.
    static int GetImageFromClipboard(const EngineCaller& reader);
    static void QueueResult();
    // The current result as it goes out: prefix, then the record's JSON in UTF-8. A text that
    // cannot be built for want of memory is logged, and the record becomes that of a capture that
    // failed.
    static std::string ResultText(const char* prefix);

    // Dispatches the calling thread's messages until the record holds no capture of the caller
    // or timeoutMs pass; true when none is left.
    static bool WaitForReport(const EngineCaller& caller, DWORD timeoutMs);
};
