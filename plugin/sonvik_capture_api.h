// The scripting object a page sees: it initialises the capture engine, passes settings to it,
// starts captures and reads the clipboard, and reports every result as "onCaptureFinishedEx".
#pragma once

#include "common/capture_engine_api.h"
#include "plugin/kit/scripting/browser_host.h"
#include "plugin/kit/scripting/jsapi_auto.h"
#include "plugin/kit/scripting/variant.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <mutex>
#include <string>

class SonvikCapture;

constexpr const char kCaptureFinishedEvent[] = "onCaptureFinishedEx";

class SonvikCaptureAPI : public FB::JSAPIAuto {
public:
    SonvikCaptureAPI(const boost::shared_ptr<SonvikCapture>& plugin,
                     const FB::BrowserHostPtr& host);
    ~SonvikCaptureAPI() override;

    void Capture(const FB::variant& defaultPath, int hideCurrentWindow, int autoCaptureFlag, int x,
                 int y, int width, int height);
    int InitCapture(const FB::variant& key);
    void InitParam(int paramId, const FB::variant& paramValue);
    void InitParamByBase64(int paramId, const FB::variant& base64Value);
    FB::variant GetVersion();
    FB::variant GetLocation();
    int SavePicture(const FB::variant& base64Prefix);
    void DeletePicture(const FB::variant& filePath);
    FB::variant GetCursorPosition();

    void SetCaptureParam(int paramId, const FB::variant& value);
    // The page's address as UTF-8 text, or "".
    FB::variant GetPageUrl();

    // The engine's report of this object's capture that saved to savePath; the caller holds
    // g_captureLock.
    void HandleCaptureFinished(int resultType, int x, int y, int width, int height,
                               const char* resultText, const std::wstring& savePath);
    // Reads the clipboard picture and fires the event: 0 when a picture was reported, -1 when
    // the failure was. The caller holds g_captureLock.
    int GetImageFromClipboard();
    void FireCaptureFinishedEx(int resultType, int x, int y, int width, int height,
                               const FB::variant& info, const FB::variant& content,
                               const FB::variant& localPath);

private:
    boost::weak_ptr<SonvikCapture> m_plugin;
    FB::BrowserHostPtr m_host;
    std::wstring m_clipDir;
    std::wstring m_workDir;
    std::wstring m_savePath;
    int m_initResult;
};

// Keeps the engine's callbacks (which may run on the engine's own thread), the scripting calls
// that use the save path and the destruction of a capture's object from overlapping; it also
// makes the process-wide base64 file text one call at a time. Never held across
// StartScreenCaptureW, since the engine may call back from inside it.
extern std::mutex g_captureLock;

// The engine's callbacks.
void CAPTURE_CALLBACK_CALL OnCaptureFinished(int resultType, int x, int y, int width, int height,
                                             const char* resultText);
int CAPTURE_CALLBACK_CALL OnClipboardRequest(int requestCode);
