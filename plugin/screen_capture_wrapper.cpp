/*
 * Loads the capture engine library from the plug-in's folder, stores three of its exports in
 * process-wide pointers and sends it a fixed set of default settings. InitCapture runs Init on
 * every call, so each call loads the library again and sends the defaults again. FreeLib only
 * forgets the handle.
 */
#include "plugin/screen_capture_wrapper.h"

#include "common/relay_copy.h"
#include "common/text_convert.h"

HMODULE g_engineModule = nullptr;
StartScreenCaptureWFunc g_pfnStartScreenCaptureW = nullptr;
InitScreenCaptureWFunc g_pfnInitScreenCaptureW = nullptr;
InitCaptureParamWFunc g_pfnInitCaptureParamW = nullptr;

namespace {

// "Sonvik截图", the default save name; it lives as long as the library.
constexpr const wchar_t kDefaultSaveName[] = L"Sonvik\u622A\u56FE";

// One engine setting: a parameter id and its value as an INT_PTR, which is a number or, for the
// save name, the address of wide text.
struct DefaultSetting {
    int id;
    INT_PTR value;
};

// Sent in this order after every load; the engine then starts from the same settings each time.
const DefaultSetting kDefaultSettings[] = {
    {CAPTURE_PARAM_100, 1},
    {CAPTURE_PARAM_PEN_SIZE, 2},
    {CAPTURE_PARAM_DRAW_TYPE, 0},
    {CAPTURE_PARAM_TRACK_COLOR, 0x0000FF},
    {CAPTURE_PARAM_EDIT_BORDER_COLOR, 0xFFAE00},
    {CAPTURE_PARAM_TRANSPARENT, 240},
    {CAPTURE_PARAM_SAVE_NAME, reinterpret_cast<INT_PTR>(kDefaultSaveName)},
};

} // namespace

// FROM_ADDRESS picks the module that contains this function, and PIN keeps that module loaded
// until the process ends, whatever FreeLibrary calls follow; the returned handle is not needed.
void PinPluginLibrary()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&PinPluginLibrary), &module);
}

int CScreenCaptureWrapper::Init()
{
    WriteLog("CScreenCaptureWrapper::Init begin.");
    std::wstring folder = GetPluginFolder();
    WriteLog("CScreenCaptureWrapper::Init 1.");
    // Each name is tried as a full path in the plug-in's folder; loading a module that is already
    // loaded returns the same module with its reference count raised.
    g_engineModule = ::LoadLibraryW((folder + L"\\" + kEngineLibraryName).c_str());
    WriteLog("CScreenCaptureWrapper::Init 2.");
    if (!g_engineModule) {
        g_engineModule = ::LoadLibraryW((folder + L"\\" + kEngineLibraryFallbackName).c_str());
        WriteLog("CScreenCaptureWrapper::Init 4.");
    }
    WriteLog("CScreenCaptureWrapper::Init 3.");
    // Neither file loaded: -1 is returned before any export is looked up, so the function pointers
    // keep the values they had before.
    if (!g_engineModule) {
        WriteLog("CScreenCaptureWrapper::Init end.");
        return -1;
    }
    g_pfnStartScreenCaptureW =
        GetEngineProc<StartScreenCaptureWFunc>(g_engineModule, kStartScreenCaptureWName);
    g_pfnInitCaptureParamW =
        GetEngineProc<InitCaptureParamWFunc>(g_engineModule, kInitCaptureParamWName);
    g_pfnInitScreenCaptureW =
        GetEngineProc<InitScreenCaptureWFunc>(g_engineModule, kInitScreenCaptureWName);
    WriteLog("CScreenCaptureWrapper::Init 5.");
    // The defaults go out only when the setter export was found, whether or not InitScreenCaptureW
    // was found.
    if (g_pfnInitCaptureParamW) {
        // One log text per default setting, read with the same index as kDefaultSettings, so the
        // two arrays must stay the same length (seven).
        static const char* const kSettingSteps[] = {
            "CScreenCaptureWrapper::Init 6.",  "CScreenCaptureWrapper::Init 7.",
            "CScreenCaptureWrapper::Init 8.",  "CScreenCaptureWrapper::Init 9.",
            "CScreenCaptureWrapper::Init 10.", "CScreenCaptureWrapper::Init 11.",
            "CScreenCaptureWrapper::Init 12.",
        };
        for (size_t i = 0; i < sizeof(kDefaultSettings) / sizeof(kDefaultSettings[0]); ++i) {
            // For the save name the engine gets the address of kDefaultSaveName, which is static
            // and stays valid after this call.
            g_pfnInitCaptureParamW(kDefaultSettings[i].id, kDefaultSettings[i].value);
            WriteLog(kSettingSteps[i]);
        }
        WriteLog("CScreenCaptureWrapper::Init 13.");
    }
    WriteLog("CScreenCaptureWrapper::Init end.");
    return 0;
}

// Because Init runs again here, a second InitCapture sends the seven defaults again, replacing any
// value the page set for those ids.
int CScreenCaptureWrapper::InitCapture(const std::wstring& key)
{
    WriteLog("CScreenCaptureWrapper::InitCapture begin.");
    int value = Init();
    WriteLog("CScreenCaptureWrapper::InitCapture 1.");
    if (value < 0) {
        WriteLog("CScreenCaptureWrapper::InitCapture end1.");
        return value;
    }
    WriteLog("CScreenCaptureWrapper::InitCapture 2.");
    // Without this export the value stays at Init's 0.
    if (g_pfnInitScreenCaptureW)
        value = g_pfnInitScreenCaptureW(key.c_str());
    WriteLog("CScreenCaptureWrapper::InitCapture end.");
    return value;
}

// The entry-point pointers are left set, and they stay callable because the module is never
// unloaded.
void CScreenCaptureWrapper::FreeLib()
{
    WriteLog("CScreenCaptureWrapper::FreeLib begin.");
    if (g_engineModule) {
        WriteLog("CScreenCaptureWrapper::FreeLib run.");
        // No FreeLibrary: a report still running on the engine's thread must find its code loaded.
        g_engineModule = nullptr;
    }
    WriteLog("CScreenCaptureWrapper::FreeLib end.");
}
