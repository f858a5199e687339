#include "host/capture_wrapper.h"

#include "common/clipboard_copy.h"
#include "common/clipboard_reader.h"
#include "common/file_base64.h"
#include "common/text_convert.h"
#include "common/unique_handle.h"
#include "host/ansi_text.h"
#include "host/console_print.h"
#include "host/host_capture_record.h"
#include "host/host_log.h"
#include "host/locker.h"
#include "host/queued_output.h"
#include "host/utility.h"
#include "host/websocket_server.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

HWND g_captureWindow = nullptr;
CaptureParam g_captureParam;
CallBackStru g_captureResult;
std::wstring g_workFolder;
std::wstring g_clipFolder;
std::wstring g_savePath;
int g_initResult = -1;

HMODULE g_engineModule = nullptr;
StartScreenCaptureWFunc g_pfnStartScreenCaptureW = nullptr;
InitScreenCaptureWFunc g_pfnInitScreenCaptureW = nullptr;
InitCaptureParamWFunc g_pfnInitCaptureParamW = nullptr;

WebSocketConnectionRef g_pendingConnection;
std::string g_pendingMessage;

namespace {

constexpr wchar_t kEngineLibraryName[] = L"SonvikCapture.dll";
constexpr wchar_t kSaveFilePrefix[] = L"sonvikcapture";
constexpr wchar_t kDefaultSaveFileSuffix[] = L"1.jpg";
constexpr wchar_t kFallbackFolderName[] = L"SonvikCapture";
constexpr wchar_t kWatermarkFileName[] = L"sonvik_watermark.png";
constexpr wchar_t kClipPictureName[] = L"SonvikClipPicture";
constexpr const wchar_t* kClipPictureExtensions[] = {L".png", L".gif", L".jpg", L".bmp"};
constexpr int kClipboardMode = 4;
constexpr int kClipboardWaitPumps = 10;
constexpr DWORD kClipboardWaitStepMs = 100;
// A base64 text shorter than this cannot be a picture (27 bytes or fewer).
constexpr size_t kMinClipboardPictureTextLength = 40;
constexpr INT_PTR kParam6Value = 1;
constexpr INT_PTR kParam9Value = 0xFFFFFF;
constexpr INT_PTR kParam100Value = 1;
constexpr char kWrongInputInfo[] = "wronginput";
constexpr char kCaptureErrorInfo[] = "capture error.";
constexpr char kCaptureCommandName[] = "CaptureCommand";

// What a command text asks for.
enum class CommandKind { Wrong, NoCapture, Capture };

// Decodes the text and parses it into root and param, a record of the caller's own.
CommandKind ParseCommand(const std::string& commandText, Json::Value& root, CaptureParam& param)
{
    std::string text = commandText;
    CUtility::DecodeCmdParam(text, true);
    if (text.size() < kMinCommandLength || !CJsonObjectBase::ParseJsonText(text.c_str(), root) ||
        !param.FromJsonValue(root))
        return CommandKind::Wrong;
    return param.CmdType == -1 ? CommandKind::NoCapture : CommandKind::Capture;
}

HANDLE ReportEvent()
{
    static win::unique_handle_t event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return event.get();
}

void SetParam(int id, INT_PTR value)
{
    if (g_pfnInitCaptureParamW)
        g_pfnInitCaptureParamW(id, value);
}

void SetTextParam(int id, const std::string& ansiText)
{
    const std::wstring text = AnsiToUnicode(ansiText.c_str());
    SetParam(id, reinterpret_cast<INT_PTR>(text.c_str()));
}

// The engine takes a colour as the low 32 bits of the record's 64-bit value.
INT_PTR ColourParam(uint64_t colour)
{
    return static_cast<INT_PTR>(static_cast<DWORD>(colour));
}

// The page names a file inside the work folder, never a path.
bool HoldsPathSeparator(const std::string& ansiName)
{
    return AnsiFindFirstOf(ansiName, "\\/") != std::string::npos;
}

// folder + "sonvikcapture" + the page's file name, with "1.jpg" when the whole path has no '.'.
std::wstring MakeSavePath(const std::wstring& folder, const std::wstring& fileName)
{
    std::wstring path = folder + kSaveFilePrefix + fileName;
    if (path.find(L'.') == std::wstring::npos)
        path += kDefaultSaveFileSuffix;
    return path;
}

// The error of a failed delete; ERROR_SUCCESS when the file is gone or was never there.
DWORD DeleteOldFile(const std::wstring& path)
{
    if (DeleteFileW(path.c_str()))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

void LogDeleteFailure(DWORD error, const std::wstring& path)
{
    WriteLog("deleteFile failed, " + std::to_string(static_cast<long>(error)) + ", " +
             UnicodeToAnsi(path.c_str()));
}

// The engine's UTF-8 text in the records' ANSI code page; empty when a conversion fails.
std::string Utf8ToAnsi(const char* text)
{
    const std::wstring wide = Utf8ToUnicode(text ? text : "");
    return UnicodeToAnsi(wide.c_str());
}

// Empties a text and gives back its memory: a picture's text is long.
void ReleaseText(std::string& text)
{
    text.clear();
    text.shrink_to_fit();
}

// A file the codec fails on while reading is reported as one that could not be opened; a text
// that does not fit in memory is the caller's to answer.
std::string Base64OfFile(const std::wstring& path)
{
    std::string text;
    try {
        ReadFileAsBase64Into(path, text);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return FILE_OPEN_FAILED_TEXT;
    }
    return text;
}

std::string Base64OfUtf8Path(const char* utf8Path)
{
    return Base64OfFile(Utf8ToUnicode(utf8Path ? utf8Path : ""));
}

// The capture mode: the remainder by 10, with the flag's sign (-4 is not the clipboard mode).
int CaptureMode(int autoCaptureFlag)
{
    return autoCaptureFlag % 10;
}

// The base64 text of the picture a report names (empty when it names none), a saved picture read
// from its own capture's path.
std::string ReportedPicture(int resultType, const std::wstring& savePath, const char* resultText)
{
    switch (resultType) {
    case CAPTURE_RESULT_SAVED:
        return Base64OfFile(savePath);
    case CAPTURE_RESULT_FILE:
        return Base64OfUtf8Path(resultText);
    case CAPTURE_RESULT_CLIPBOARD:
        // Whatever a page put on the clipboard may name any file: only a picture is read.
        if (HasClipboardImageExtension(Utf8ToUnicode(resultText ? resultText : "")))
            return Base64OfUtf8Path(resultText);
        return std::string();
    default:
        return std::string();
    }
}

// A result that cannot be built for want of memory: the page is answered as for a capture that
// failed, and the record lets its picture go. Called with the record's fields already those of
// the result that failed.
void FailForWantOfMemory()
{
    WriteLog("result failed: out of memory");
    g_captureResult.Result = -2;
    g_captureResult.Info = kCaptureErrorInfo;
    ReleaseText(g_captureResult.Content);
}

// The watermark's path, or empty when the picture was not written.
std::wstring WriteWatermark(const std::wstring& path, const std::string& base64)
{
    try {
        if (WriteBase64ToFile(path, base64) >= 1)
            return path;
    } catch (const std::exception&) {
    }
    return std::wstring();
}

// Whose report the record's type, rectangle and path are (ResetResult keeps them).
EngineCaller g_reportCaller;

// An answer that is no report: the record as ResetResult leaves it, with the last report's type,
// rectangle and path only for the caller whose report it was; any other caller is answered as by
// a host that has no report yet.
std::string AnswerText(const EngineCaller& caller, int result, const char* info)
{
    CallBackStru answer;
    answer.Result = result;
    answer.Info = info;
    answer.command = kCaptureCommandName;
    if (g_reportCaller == caller) {
        answer.Type = g_captureResult.Type;
        answer.x = g_captureResult.x;
        answer.y = g_captureResult.y;
        answer.Width = g_captureResult.Width;
        answer.Height = g_captureResult.Height;
        answer.LocalPath = g_captureResult.LocalPath;
    }
    return RecordText(answer, kResultPrefix);
}

// A page's result is queued on its own connection, behind whatever it was sent before, so that
// neither a later text of the page nor another caller's result drops it.
void SendToPage(const WebSocketConnectionRef& page, std::string text)
{
    auto queued = std::make_shared<std::string>(std::move(text));
    PostToListener(page.ListenerId(), [page, queued] {
        if (const auto connection = page.lock()) {
            ConsolePrint("send\n");
            connection->SendText(std::move(*queued), QueuedText::Result);
        }
    });
}

// The one place that decides where a result goes: a page's to that page; the pipe's and the
// start-up's to the page in the result hand-off; the native-messaging reply is written from the
// record itself.
void DeliverResult(const EngineCaller& recipient)
{
    if (recipient.IsPage())
        SendToPage(recipient.PageRef(), SonvikCaptureWrapper::ResultText(kResultPrefix));
    else if (!(recipient == EngineCaller::NativeReply()))
        SonvikCaptureWrapper::QueueResult();
}

// The record's fields for a report, the picture's text aside.
void FillReportFields(int resultType, int x, int y, int width, int height, const std::string& text,
                      const std::wstring& savePath)
{
    g_captureResult.Result = 0;
    g_captureResult.Type = resultType;
    g_captureResult.x = x;
    g_captureResult.y = y;
    g_captureResult.Width = width;
    g_captureResult.Height = height;
    g_captureResult.Info = text;
    g_captureResult.LocalPath =
        resultType == CAPTURE_RESULT_SAVED ? UnicodeToAnsi(savePath.c_str()) : text;
}

// Fills the record with a report for its recipient and delivers it. A report for no one changes
// no caller's record and is only logged.
void TakeReport(const EngineCaller& recipient, const std::wstring& savePath, int resultType, int x,
                int y, int width, int height, const char* resultText)
{
    if (recipient.IsNoOne()) {
        WriteLog("report for no one: type " + std::to_string(resultType));
        return;
    }
    g_reportCaller = recipient;
    try {
        std::string picture = ReportedPicture(resultType, savePath, resultText);
        FillReportFields(resultType, x, y, width, height, Utf8ToAnsi(resultText), savePath);
        switch (resultType) {
        case CAPTURE_RESULT_SAVED:
        case CAPTURE_RESULT_FILE:
            g_captureResult.Content = std::move(picture);
            break;
        case CAPTURE_RESULT_CLIPBOARD:
            if (picture.size() >= kMinClipboardPictureTextLength) {
                g_captureResult.Info = "0";
                g_captureResult.Content = std::move(picture);
            } else {
                g_captureResult.Info = "-1";
            }
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        // No field of an earlier report may stay beside this one's failure.
        try {
            FillReportFields(resultType, x, y, width, height, Utf8ToAnsi(resultText), savePath);
        } catch (const std::bad_alloc&) {
            g_captureResult.LocalPath.clear();
        }
        FailForWantOfMemory();
    }
    DeliverResult(recipient);
}

// Whether the engine is held for a page, or for no one since its page went: then the other
// callers' texts touch nothing of its capture.
bool HeldForPage()
{
    const std::optional<EngineCaller> holder = HostCaptures().Holder(GetTickCount64());
    return holder && (holder->IsPage() || holder->IsNoOne());
}

// A capture command: its name is checked first, then whether the engine takes it. Returns the
// page's answer; empty when there is none.
std::string HandleCapture(const Json::Value& root, const CaptureParam& parsed,
                          const EngineCaller& caller)
{
    // A refused name enters nothing, gives up nothing and is answered nothing.
    if (HoldsPathSeparator(parsed.DefaultPath))
        return std::string();
    const HostCaptureRecord::Admission admission = HostCaptures().Admit(caller, GetTickCount64());
    if (admission == HostCaptureRecord::Admission::Refused) {
        if (!caller.IsPage()) {
            WriteLog("command not taken: the engine is held.");
            return std::string();
        }
        return AnswerText(caller, -2, kCaptureErrorInfo);
    }
    // The captures given up may have been the pipe's or the start-up's, whose results go to the
    // page in the hand-off: that page asked for none of what they still bring.
    if (admission == HostCaptureRecord::Admission::AcceptedGivingUp) {
        g_pendingConnection.reset();
        g_pendingMessage.clear();
    }
    if (caller.IsPage()) {
        g_pendingConnection = caller.PageRef();
        g_pendingMessage.clear();
    }
    SonvikCaptureWrapper::ResetResult();
    g_captureParam.FromJsonValue(root);
    SonvikCaptureWrapper::ApplyCaptureParam(g_captureParam);
    if (!PostMessageW(g_captureWindow, WM_START_CAPTURE, 0, 0))
        HostCaptures().WithdrawWaiting(GetTickCount64());
    return std::string();
}

} // namespace

void SonvikCaptureWrapper::SetCaptureWindow(HWND window)
{
    g_captureWindow = window;
}

void SonvikCaptureWrapper::Init()
{
    ResetResult();
    g_workFolder = GetWritableFolder() + L"\\";
    g_clipFolder = g_workFolder;
    g_engineModule = LoadLibraryW((CUtility::GetModuleDirW() + kEngineLibraryName).c_str());
    if (!g_engineModule)
        return;
    g_pfnStartScreenCaptureW =
        GetEngineProc<StartScreenCaptureWFunc>(g_engineModule, kStartScreenCaptureWName);
    g_pfnInitScreenCaptureW =
        GetEngineProc<InitScreenCaptureWFunc>(g_engineModule, kInitScreenCaptureWName);
    g_pfnInitCaptureParamW =
        GetEngineProc<InitCaptureParamWFunc>(g_engineModule, kInitCaptureParamWName);
}

void SonvikCaptureWrapper::ResetResult()
{
    CLockMgr<CLocker> guard(g_locker);
    g_captureResult.Result = -1;
    g_captureResult.Info = kWrongInputInfo;
    g_captureResult.command = kCaptureCommandName;
    ReleaseText(g_captureResult.Content);
    g_captureResult.Ver = g_version;
}

std::string SonvikCaptureWrapper::HandleCommand(const std::string& commandText,
                                                const EngineCaller& caller)
{
    CLockMgr<CLocker> guard(g_locker);
    Json::Value root;
    CaptureParam parsed;
    const CommandKind kind = ParseCommand(commandText, root, parsed);
    if (kind == CommandKind::Capture)
        return HandleCapture(root, parsed, caller);

    // Any other text of the pipe or the start-up has no one to answer; while a page holds the
    // engine, a page's touches nothing of its capture and is answered on its own connection.
    if (!caller.IsPage()) {
        if (HeldForPage())
            WriteLog("command not taken: the engine is held.");
        return std::string();
    }
    if (!HeldForPage()) {
        g_pendingConnection = caller.PageRef();
        g_pendingMessage.clear();
        ResetResult();
    }
    // A command that runs no capture (the start-up's, a handed-over default one) leaves the
    // parameters as they are: a capture posted just before it runs with its own.
    if (kind == CommandKind::NoCapture)
        return std::string();
    return AnswerText(caller, -1, kWrongInputInfo);
}

void SonvikCaptureWrapper::ApplyCaptureParam(const CaptureParam& param)
{
    SetParam(CAPTURE_PARAM_100, kParam100Value);
    if (g_pfnInitScreenCaptureW) {
        const std::wstring key = AnsiToUnicode(param.AuthKey.c_str());
        const int initResult = g_pfnInitScreenCaptureW(key.c_str());
        CLockMgr<CLocker> guard(g_locker);
        g_initResult = initResult;
    }
    SetParam(CAPTURE_PARAM_PEN_SIZE, param.Pensize);
    SetParam(CAPTURE_PARAM_DRAW_TYPE, param.DrawType);
    SetParam(CAPTURE_PARAM_TRACK_COLOR, ColourParam(param.TrackColor));
    SetParam(CAPTURE_PARAM_EDIT_BORDER_COLOR, ColourParam(param.EditBorderColor));
    SetParam(CAPTURE_PARAM_TRANSPARENT, param.Transparent);
    SetTextParam(CAPTURE_PARAM_WATERMARK_PICTURE_TYPE, param.SetWatermarkPictureTypeEx);

    std::wstring watermarkPath;
    if (!param.SetWatermarkPicturePath.empty())
        watermarkPath = WriteWatermark(g_workFolder + kWatermarkFileName, param.SetWatermarkPicturePath);
    SetParam(CAPTURE_PARAM_WATERMARK_PICTURE_PATH, reinterpret_cast<INT_PTR>(watermarkPath.c_str()));

    SetTextParam(CAPTURE_PARAM_WATERMARK_TEXT_TYPE, param.SetWatermarkTextTypeEx);
    SetTextParam(CAPTURE_PARAM_WATERMARK_TEXT_VALUE, param.SetWatermarkTextValue);
    if (!param.SetToolbarText.empty())
        SetTextParam(CAPTURE_PARAM_TOOLBAR_TEXT, param.SetToolbarText);
    SetTextParam(CAPTURE_PARAM_MORE_INFO, param.MoreInfo);
    SetTextParam(CAPTURE_PARAM_SAVE_NAME, param.SetSaveName);
    SetParam(CAPTURE_PARAM_9, kParam9Value);
    SetTextParam(CAPTURE_PARAM_MAGNIFIER_LOGO_TEXT, param.SetMagnifierLogoText);
    SetParam(CAPTURE_PARAM_6, kParam6Value);
    if (param.MosaicType == 1 || param.MosaicType == 2)
        SetParam(CAPTURE_PARAM_MOSAIC_TYPE, param.MosaicType);
}

int SonvikCaptureWrapper::DoCapture()
{
    HWND windowToHide = nullptr;
    int captureFlag = 0, x = 0, y = 0, width = 0, height = 0, initResult = -1;
    bool startsEngine = false, readsClipboard = false;
    std::wstring savePath;
    // Whom the clipboard read is for: the caller of the capture whose start this is.
    EngineCaller reader;
    {
        CLockMgr<CLocker> guard(g_locker);
        ResetResult();
        windowToHide = g_captureParam.HideCurrentWindow == 1 ? GetForegroundWindow() : nullptr;
        g_captureResult.Result = -2;
        g_captureResult.Info = kCaptureErrorInfo;
        const std::string defaultPath = g_captureParam.DefaultPath;
        const bool refused = HoldsPathSeparator(defaultPath);
        captureFlag = g_captureParam.AutoCaptureFlag;
        initResult = g_initResult;
        readsClipboard = !refused && CaptureMode(captureFlag) == kClipboardMode;
        // The clipboard mode starts the engine only for a key it did not accept.
        startsEngine = !refused && g_pfnStartScreenCaptureW && (!readsClipboard || initResult < 1);
        if (!startsEngine)
            reader = HostCaptures().WithdrawWaiting(GetTickCount64());
        if (refused)
            return 1;
        x = g_captureParam.x;
        y = g_captureParam.y;
        width = g_captureParam.Width;
        height = g_captureParam.Height;
        const std::wstring fileName = AnsiToUnicode(defaultPath.c_str());
        g_savePath = MakeSavePath(g_workFolder, fileName);

        if (const DWORD error = DeleteOldFile(g_savePath)) {
            LogDeleteFailure(error, g_savePath);
            g_savePath = MakeSavePath(
                CUtility::GetLocalAppDataSubFolder(kFallbackFolderName) + L"\\", fileName);
            if (const DWORD fallbackError = DeleteOldFile(g_savePath))
                LogDeleteFailure(fallbackError, g_savePath);
        }
        savePath = g_savePath;
        // Marked before the engine is called, since it may report inside the call.
        if (startsEngine)
            reader = HostCaptures().Start(savePath, GetTickCount64()).caller;
    }

    if (startsEngine)
        g_pfnStartScreenCaptureW(savePath.c_str(), &SonvikCaptureWrapper::OnCaptureFinished, 0, 0,
                                 windowToHide, captureFlag, x, y, width, height);
    if (!readsClipboard)
        return 1;
    if (initResult < 1) {
        for (int i = 0; i < kClipboardWaitPumps; ++i) {
            CUtility::PumpMessages();
            Sleep(kClipboardWaitStepMs);
        }
    }
    GetImageFromClipboard(reader);
    return 1;
}

void CAPTURE_CALLBACK_CALL SonvikCaptureWrapper::OnCaptureFinished(int resultType, int x, int y,
                                                                   int width, int height,
                                                                   const char* resultText)
{
    CLockMgr<CLocker> guard(g_locker);
    const std::optional<HostCaptureRecord::Capture> settled =
        HostCaptures().Settle(GetTickCount64());
    TakeReport(settled ? settled->caller : EngineCaller(), settled ? settled->savePath : std::wstring(),
               resultType, x, y, width, height, resultText);
    SetEvent(ReportEvent());
}

int SonvikCaptureWrapper::GetImageFromClipboard(const EngineCaller& reader)
{
    for (const wchar_t* extension : kClipPictureExtensions)
        DeleteFileW((g_clipFolder + kClipPictureName + extension).c_str());

    const std::wstring bitmapPath = g_clipFolder + kClipPictureName + L".png";
    std::wstring reportPath;
    bool isGif = false;
    const bool read = GetClipboardContent(reportPath, bitmapPath, isGif) && !reportPath.empty();
    if (read) {
        const bool needsCopy = reportPath.find(L'%') != std::wstring::npos || isGif;
        if (needsCopy && HasClipboardImageExtension(reportPath)) {
            const std::wstring copyPath =
                g_clipFolder + kClipPictureName + ClipboardCopyExtension(reportPath, isGif);
            CopyFileW(reportPath.c_str(), copyPath.c_str(), FALSE);
            reportPath = copyPath;
        }
    }
    CLockMgr<CLocker> guard(g_locker);
    TakeReport(reader, std::wstring(), CAPTURE_RESULT_CLIPBOARD, 0, 0, 0, 0,
               read ? UnicodeToUtf8(reportPath.c_str()).c_str() : "-1");
    return read ? 0 : -1;
}

void SonvikCaptureWrapper::QueueResult()
{
    CLockMgr<CLocker> guard(g_locker);
    if (g_pendingConnection.expired())
        return;
    g_pendingMessage = ResultText(kResultPrefix);
    WakeListener(g_pendingConnection.ListenerId());
}

std::string SonvikCaptureWrapper::ResultText(const char* prefix)
{
    CLockMgr<CLocker> guard(g_locker);
    try {
        return RecordText(g_captureResult, prefix);
    } catch (const std::bad_alloc&) {
        FailForWantOfMemory();
        return RecordText(g_captureResult, prefix);
    }
}

bool SonvikCaptureWrapper::WaitForReport(const EngineCaller& caller, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        {
            CLockMgr<CLocker> guard(g_locker);
            if (!HostCaptures().HasCaptureOf(caller, GetTickCount64()))
                return true;
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        HANDLE event = ReportEvent();
        MsgWaitForMultipleObjects(1, &event, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        CUtility::PumpMessages();
    }
}
