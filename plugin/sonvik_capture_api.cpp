#include "plugin/sonvik_capture_api.h"

#include "common/base64.h"
#include "common/file_base64.h"
#include "common/text_convert.h"
#include "common/work_folder.h"
#include "plugin/plugin_capture_record.h"
#include "plugin/screen_capture_wrapper.h"
#include "plugin/sonvik_capture.h"
#include "plugin/text_buffers.h"

#include <cstdint>

std::mutex g_captureLock;

namespace {

constexpr const char kScriptingDescription[] = "<JSAPI-Auto Javascript Object>";
constexpr const wchar_t kWatermarkFileName[] = L"sonvik_watermark.png";
// The decoded base64 value, with room for its terminating zero byte.
constexpr size_t kBase64ValueBufferSize = 2048;

} // namespace

SonvikCaptureAPI::SonvikCaptureAPI(const boost::shared_ptr<SonvikCapture>& plugin,
                                   const FB::BrowserHostPtr& host)
    : FB::JSAPIAuto(kScriptingDescription), m_plugin(plugin), m_host(host)
{
    WriteLog("SonvikCaptureAPI ctor begin.");
    registerMethod("Capture", FB::make_method(this, &SonvikCaptureAPI::Capture));
    registerMethod("InitCapture", FB::make_method(this, &SonvikCaptureAPI::InitCapture));
    registerMethod("InitParam", FB::make_method(this, &SonvikCaptureAPI::InitParam));
    registerMethod("InitParamByBase64", FB::make_method(this, &SonvikCaptureAPI::InitParamByBase64));
    registerMethod("GetVersion", FB::make_method(this, &SonvikCaptureAPI::GetVersion));
    registerMethod("GetLocation", FB::make_method(this, &SonvikCaptureAPI::GetLocation));
    registerMethod("SavePicture", FB::make_method(this, &SonvikCaptureAPI::SavePicture));
    registerMethod("DeletePicture", FB::make_method(this, &SonvikCaptureAPI::DeletePicture));
    registerMethod("GetCursorPosition", FB::make_method(this, &SonvikCaptureAPI::GetCursorPosition));
    m_initResult = -1;
    WriteLog("Init begin.");
    m_workDir = GetWritableFolder() + L"\\";
    m_clipDir = m_workDir;
    WriteLog("Init end.");
    // The engine's reports stay with the objects whose captures they settle: another page that
    // loads the plug-in meanwhile takes nothing over.
    WriteLog("SonvikCaptureAPI ctor end.");
}

SonvikCaptureAPI::~SonvikCaptureAPI()
{
    WriteLog(" ~SonvikCaptureAPI begin.");
    CScreenCaptureWrapper::FreeLib();
    {
        // Waits for a report being handled on the engine's thread; later ones find no object.
        std::lock_guard<std::mutex> lock(g_captureLock);
        // Its captures still hold the engine until they are reported, for no one.
        g_captureRecord.CallerGone(this);
    }
    WriteLog(" ~SonvikCaptureAPI end.");
}

int SonvikCaptureAPI::InitCapture(const FB::variant& key)
{
    WriteLog("InitCapture begin.");
    // Converted first: a key that is no text ends the call before anything reaches the engine.
    std::wstring keyText = key.convert_cast<std::wstring>();
    // Before the load: the first load of a process therefore gets no page address.
    SetCaptureParam(CAPTURE_PARAM_PAGE_URL, GetPageUrl());
    WriteLog("InitCapture 1.");
    int value = CScreenCaptureWrapper::InitCapture(keyText);
    WriteLog("InitCapture 2.");
    m_initResult = value;
    if (g_pfnInitCaptureParamW) {
        PinPluginLibrary();
        g_pfnInitCaptureParamW(CAPTURE_PARAM_CLIPBOARD_CALLBACK,
                               reinterpret_cast<INT_PTR>(&OnClipboardRequest));
    }
    WriteLog("InitCapture 3.");
    WriteLog("InitCapture end.");
    return m_initResult;
}

void SonvikCaptureAPI::InitParam(int paramId, const FB::variant& paramValue)
{
    WriteLog("InitParam begin.");
    SetCaptureParam(paramId, paramValue);
    WriteLog("InitParam end.");
}

void SonvikCaptureAPI::InitParamByBase64(int paramId, const FB::variant& base64Value)
{
    WriteLog("InitParamByBase64 begin.");
    std::string text = base64Value.convert_cast<std::string>();
    char decoded[kBase64ValueBufferSize] = {};
    Base64DecodeToBuffer(decoded, sizeof(decoded), text.c_str(), text.size());
    // The value ends at its first zero byte.
    SetCaptureParam(paramId, FB::variant(AnsiToUnicodeString(decoded)));
    WriteLog("InitParamByBase64 end.");
}

void SonvikCaptureAPI::SetCaptureParam(int paramId, const FB::variant& value)
{
    if (paramId == CAPTURE_PARAM_CLIPBOARD_CALLBACK)
        return; // only InitCapture sets the clipboard callback
    if (paramId == CAPTURE_PARAM_WATERMARK_PICTURE_PATH) {
        std::string base64 = value.convert_cast<std::string>();
        std::wstring path = m_workDir + kWatermarkFileName;
        if (WriteBase64ToFile(path, base64) > 0 && g_pfnInitCaptureParamW)
            g_pfnInitCaptureParamW(paramId, reinterpret_cast<INT_PTR>(path.c_str()));
        return;
    }
    if (IsTextCaptureParam(paramId)) {
        std::wstring text = value.convert_cast<std::wstring>();
        if (g_pfnInitCaptureParamW)
            g_pfnInitCaptureParamW(paramId, reinterpret_cast<INT_PTR>(text.c_str()));
        return;
    }
    // The page is not told about a value that is no unsigned number.
    try {
        std::uint64_t number = value.convert_cast<std::uint64_t>();
        if (g_pfnInitCaptureParamW)
            g_pfnInitCaptureParamW(paramId, static_cast<INT_PTR>(number));
    } catch (...) {
    }
}

FB::variant SonvikCaptureAPI::GetPageUrl()
{
    FB::DOM::WindowPtr window = m_host ? m_host->GetDOMWindow() : FB::DOM::WindowPtr();
    if (!window || !window->GetJSObject() || !window->GetJSObject()->HasProperty("window"))
        return FB::variant("");
    return FB::variant(window->GetLocation());
}
