// Capture, the engine's two callbacks, the clipboard read and the result event.
#include "common/clipboard_copy.h"
#include "common/clipboard_reader.h"
#include "common/file_base64.h"
#include "common/relay_copy.h"
#include "common/text_convert.h"
#include "plugin/plugin_capture_record.h"
#include "plugin/screen_capture_wrapper.h"
#include "plugin/sonvik_capture_api.h"
#include "plugin/text_buffers.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr const wchar_t kCaptureFilePrefix[] = L"sonvikcapture";
constexpr const wchar_t kClipPictureName[] = L"SonvikClipPicture";
constexpr const wchar_t kClipBitmapExtension[] = L".png";
// The copies of earlier reads that each read removes first.
constexpr const wchar_t* const kClipPictureExtensions[] = {L".png", L".gif", L".jpg", L".bmp"};
constexpr int kCaptureModeClipboard = 4;
constexpr int kHideCurrentWindow = 1;
constexpr int kClipboardRequestRead = 1;
// Base64 text of 28 bytes or more: anything shorter is no picture (and "file open failed." is 17).
constexpr size_t kMinimumPictureTextLength = 40;

} // namespace

void SonvikCaptureAPI::Capture(const FB::variant& defaultPath, int hideCurrentWindow,
                               int autoCaptureFlag, int x, int y, int width, int height)
{
    if (!g_pfnStartScreenCaptureW)
        return;
    if (m_initResult > 0 && autoCaptureFlag == kCaptureModeClipboard) {
        std::lock_guard<std::mutex> lock(g_captureLock);
        GetImageFromClipboard();
        return;
    }
    HWND currentWindow = hideCurrentWindow == kHideCurrentWindow ? ::GetForegroundWindow() : nullptr;
    std::wstring savePath;
    std::uint64_t captureId = 0;
    {
        std::lock_guard<std::mutex> lock(g_captureLock);
        std::wstring fileName = defaultPath.convert_cast<std::wstring>();
        // A plain name only: the picture stays in the work folder. A refused name enters nothing
        // in the record and gives up nothing.
        if (fileName.find_first_of(L"\\/") != std::wstring::npos)
            return;
        const ULONGLONG now = ::GetTickCount64();
        // Another object holds the engine within the bound: refused as a bad name is.
        if (g_captureRecord.Admit(this, now) == PluginCaptureRecord::Admission::Refused)
            return;
        m_savePath = m_workDir + kCaptureFilePrefix + fileName;
        savePath = m_savePath;
        // Before the engine is called, since the engine may report inside the call.
        captureId = g_captureRecord.Start(savePath, now).id;
    }
    PinPluginLibrary();
    try {
        g_pfnStartScreenCaptureW(savePath.c_str(), &OnCaptureFinished, 0, 0, currentWindow,
                                 autoCaptureFlag, x, y, width, height);
    } catch (...) {
        // A start that throws reports nothing; the page still gets the engine's exception.
        std::lock_guard<std::mutex> lock(g_captureLock);
        g_captureRecord.Withdraw(captureId);
        throw;
    }
}

void CAPTURE_CALLBACK_CALL OnCaptureFinished(int resultType, int x, int y, int width, int height,
                                             const char* resultText)
{
    // Nothing may be thrown back into the engine; a report that fails that way is dropped.
    try {
        std::lock_guard<std::mutex> lock(g_captureLock);
        // The report settles one capture, whatever its type and even when its handling fails; a
        // capture for no one, or none at all, takes it to no object.
        std::optional<PluginCaptureRecord::Capture> settled =
            g_captureRecord.Settle(::GetTickCount64());
        if (settled && settled->caller)
            settled->caller->HandleCaptureFinished(resultType, x, y, width, height, resultText,
                                                   settled->savePath);
    } catch (...) {
    }
}

int CAPTURE_CALLBACK_CALL OnClipboardRequest(int requestCode)
{
    try {
        std::lock_guard<std::mutex> lock(g_captureLock);
        if (g_captureApi && requestCode == kClipboardRequestRead)
            return g_captureApi->GetImageFromClipboard();
        return requestCode;
    } catch (...) {
        return -1;
    }
}

void SonvikCaptureAPI::HandleCaptureFinished(int resultType, int x, int y, int width, int height,
                                             const char* resultText, const std::wstring& savePath)
{
    std::string text = resultText ? resultText : "";
    switch (resultType) {
    case CAPTURE_RESULT_SAVED:
        FireCaptureFinishedEx(resultType, x, y, width, height, text,
                              std::string(ReadFileAsBase64(savePath)), UnicodeToUtf8String(savePath));
        break;
    case CAPTURE_RESULT_TEXT:
        FireCaptureFinishedEx(resultType, x, y, width, height, text, "", "");
        break;
    case CAPTURE_RESULT_FILE:
        m_savePath = Utf8ToUnicodeString(text);
        FireCaptureFinishedEx(resultType, x, y, width, height, text,
                              std::string(ReadFileAsBase64(m_savePath)), text);
        break;
    default:
        break;
    }
}

int SonvikCaptureAPI::GetImageFromClipboard()
{
    WriteLog("GetImageFromClipboard begin.");
    std::wstring clipBase = m_clipDir + kClipPictureName;
    for (const wchar_t* extension : kClipPictureExtensions)
        ::DeleteFileW((clipBase + extension).c_str());

    std::wstring clipboardText;
    bool isGif = false;
    if (!GetClipboardContent(clipboardText, clipBase + kClipBitmapExtension, isGif)) {
        WriteLog("GetImageFromClipboard end 5.");
        FireCaptureFinishedEx(CAPTURE_RESULT_CLIPBOARD, 0, 0, 0, 0, "-1", "", "");
        return -1;
    }
    std::wstring picturePath = clipboardText;
    std::string base64;
    // Whatever a page put on the clipboard may name any file: only a picture is read.
    if (HasClipboardImageExtension(clipboardText)) {
        if (clipboardText.find(L'%') != std::wstring::npos || isGif) {
            picturePath = clipBase + ClipboardCopyExtension(clipboardText, isGif);
            RelayCopyFile(clipboardText, picturePath);
        }
        base64 = ReadFileAsBase64(picturePath);
    }
    if (base64.size() < kMinimumPictureTextLength) {
        WriteLog("GetImageFromClipboard end 3.");
        FireCaptureFinishedEx(CAPTURE_RESULT_CLIPBOARD, 0, 0, 0, 0, "-1", "", "");
        return -1;
    }
    m_savePath = picturePath;
    FireCaptureFinishedEx(CAPTURE_RESULT_CLIPBOARD, 0, 0, 0, 0, "0", base64,
                          UnicodeToUtf8String(picturePath));
    WriteLog("GetImageFromClipboard end 4.");
    return 0;
}

void SonvikCaptureAPI::FireCaptureFinishedEx(int resultType, int x, int y, int width, int height,
                                             const FB::variant& info, const FB::variant& content,
                                             const FB::variant& localPath)
{
    FireEvent(kCaptureFinishedEvent,
              FB::VariantList{resultType, x, y, width, height, info, content, localPath});
}
