// The capture engine library, loaded from the plug-in's folder on every InitCapture and never
// unloaded. Its entry points are process-wide and shared by every plug-in instance; a caller
// tests a pointer and does nothing when it is null.
#pragma once

#include "common/capture_engine_api.h"

#include <windows.h>

#include <string>

extern HMODULE g_engineModule;
extern StartScreenCaptureWFunc g_pfnStartScreenCaptureW;
extern InitScreenCaptureWFunc g_pfnInitScreenCaptureW;
extern InitCaptureParamWFunc g_pfnInitCaptureParamW;

// The library's file names, tried in this order.
constexpr const wchar_t kEngineLibraryName[] = L"SonVikCapture.dll";
constexpr const wchar_t kEngineLibraryFallbackName[] = L"SonVikCapturex64.dll";

// Keeps this plug-in library loaded until the process ends. Called before the engine is given a
// callback: the engine is never unloaded and may report after the browser let go of the plug-in.
void PinPluginLibrary();

class CScreenCaptureWrapper {
public:
    CScreenCaptureWrapper() = delete;

    // Loads the library, resolves its exports and sends the default settings: 0 when a library
    // file loaded, -1 when neither did (the entry points then keep their values).
    static int Init();
    // Init, then the engine's own initialisation with the page's key: -1 without a library, else
    // InitScreenCaptureW's value, or 0 when the library lacks it.
    static int InitCapture(const std::wstring& key);
    // Forgets the module handle; the library stays loaded, so callbacks stay valid.
    static void FreeLib();
};
