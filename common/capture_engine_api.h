// What the front ends and the capture engine library agree on: the three exports the front ends
// fetch by name, the two callbacks the engine calls back, and the parameter ids and result types
// that cross between them.
#pragma once

#include <windows.h>

// Exports are stdcall on 32-bit (WINAPI; the same as the platform's one convention on 64-bit);
// the engine calls the callbacks with cdecl.
#define CAPTURE_ENGINE_CALL WINAPI
#define CAPTURE_CALLBACK_CALL __cdecl

// The engine's report of a capture: resultText is UTF-8 and valid only during the call; it may
// arrive on any thread, before or after StartScreenCaptureW returns.
typedef void(CAPTURE_CALLBACK_CALL* CaptureFinishedCallback)(int resultType, int x, int y, int width,
                                                             int height, const char* resultText);

// Parameter 19: code 1 asks the front end for the clipboard picture (0 or -1 back); other codes
// come back unchanged.
typedef int(CAPTURE_CALLBACK_CALL* ClipboardRequestCallback)(int requestCode);

// Returns the value the front end keeps; it chooses the engine's clipboard path.
typedef int(CAPTURE_ENGINE_CALL* InitScreenCaptureWFunc)(const wchar_t* key);
// One setting; a text goes as its address and is valid for the call only. The result is unused.
typedef int(CAPTURE_ENGINE_CALL* InitCaptureParamWFunc)(int paramId, INT_PTR paramValue);
// Both reserved arguments are 0; a width or height of 0 means the whole screen. The result is unused.
typedef int(CAPTURE_ENGINE_CALL* StartScreenCaptureWFunc)(const wchar_t* savePath,
                                                          CaptureFinishedCallback onFinished,
                                                          int reserved1, int reserved2,
                                                          HWND currentWindow, int autoCaptureFlag,
                                                          int x, int y, int width, int height);

// Export names for GetProcAddress.
constexpr const char kInitScreenCaptureWName[] = "InitScreenCaptureW";
constexpr const char kInitCaptureParamWName[] = "InitCaptureParamW";
constexpr const char kStartScreenCaptureWName[] = "StartScreenCaptureW";

// GetProcAddress's result as the export's own pointer type; null when the library lacks it.
template <typename Function>
Function GetEngineProc(HMODULE module, const char* name)
{
    // Through the generic function pointer type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

enum CaptureResultType {
    CAPTURE_RESULT_SAVED = 1,     // picture saved at the output path
    CAPTURE_RESULT_TEXT = 2,      // text only
    CAPTURE_RESULT_FILE = 3,      // picture saved at the path the text names
    CAPTURE_RESULT_CLIPBOARD = 4, // picture read from the clipboard by the front end itself
};

// T: UTF-16 text (its address), I: integer, or a callback address.
enum CaptureParamId {
    CAPTURE_PARAM_PEN_SIZE = 1,                 // I
    CAPTURE_PARAM_DRAW_TYPE = 2,                // I
    CAPTURE_PARAM_TRACK_COLOR = 3,              // I
    CAPTURE_PARAM_EDIT_BORDER_COLOR = 4,        // I
    CAPTURE_PARAM_TRANSPARENT = 5,              // I
    CAPTURE_PARAM_6 = 6,                        // I, the host sends 1
    CAPTURE_PARAM_SAVE_NAME = 8,                // T
    CAPTURE_PARAM_9 = 9,                        // I, the host sends 0xFFFFFF
    CAPTURE_PARAM_MAGNIFIER_LOGO_TEXT = 10,     // T
    CAPTURE_PARAM_11 = 11,                      // T
    CAPTURE_PARAM_12 = 12,                      // T
    CAPTURE_PARAM_13 = 13,                      // T
    CAPTURE_PARAM_14 = 14,                      // T
    CAPTURE_PARAM_15 = 15,                      // T
    CAPTURE_PARAM_16 = 16,                      // T
    CAPTURE_PARAM_17 = 17,                      // T
    CAPTURE_PARAM_CLIPBOARD_CALLBACK = 19,      // a ClipboardRequestCallback
    CAPTURE_PARAM_WATERMARK_PICTURE_TYPE = 20,  // T
    CAPTURE_PARAM_WATERMARK_PICTURE_PATH = 21,  // T
    CAPTURE_PARAM_WATERMARK_TEXT_TYPE = 22,     // T
    CAPTURE_PARAM_WATERMARK_TEXT_VALUE = 23,    // T
    CAPTURE_PARAM_MOSAIC_TYPE = 24,             // I
    CAPTURE_PARAM_TOOLBAR_TEXT = 25,            // T
    CAPTURE_PARAM_MORE_INFO = 26,               // T
    CAPTURE_PARAM_100 = 100,                    // I, both front ends send 1 first
    CAPTURE_PARAM_PAGE_URL = 103,               // T
};

// Whether the value of a parameter is the address of a UTF-16 text.
constexpr bool IsTextCaptureParam(int paramId)
{
    return paramId == CAPTURE_PARAM_SAVE_NAME ||
           (paramId >= CAPTURE_PARAM_MAGNIFIER_LOGO_TEXT && paramId <= CAPTURE_PARAM_17) ||
           (paramId >= CAPTURE_PARAM_WATERMARK_PICTURE_TYPE &&
            paramId <= CAPTURE_PARAM_WATERMARK_TEXT_VALUE) ||
           paramId == CAPTURE_PARAM_TOOLBAR_TEXT || paramId == CAPTURE_PARAM_MORE_INFO ||
           paramId == CAPTURE_PARAM_PAGE_URL;
}
