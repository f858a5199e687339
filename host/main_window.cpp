#include "host/main_window.h"

#include "host/capture_wrapper.h"
#include "host/host_log.h"
#include "host/host_restart.h"

#include <exception>

std::atomic<bool> g_needExit{false};
HWND g_mainWindow = nullptr;

bool CreateMainWindow(HINSTANCE instance)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kMainWindowName;
    if (!RegisterClassW(&windowClass)) {
        WriteLog("RegisterClass Failed!");
        return false;
    }
    HWND window = CreateWindowExW(0, kMainWindowName, kMainWindowName, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) {
        WriteLog("CreateWindow Failed!");
        return false;
    }
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    g_mainWindow = window;
    return true;
}

namespace {

LRESULT HandleMainWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == ID_TIMER_CLOSEPROCESS) {
            WriteLog("ID_TIMER_CLOSEPROCESS occured, kill myself.");
            KillTimer(window, ID_TIMER_CLOSEPROCESS);
            WriteLog("start new process.");
            StartNewHostProcess();
            RequestExit();
        }
        break;
    case WM_START_CAPTURE:
        SonvikCaptureWrapper::DoCapture();
        break;
    case WM_DESTROY:
        // Without its window the host can no longer capture: it ends, also when a nested message
        // pump or another program delivered the WM_CLOSE that destroyed it.
        g_needExit = true;
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // An exception must not cross the system's message dispatch, which swallows or continues it;
    // and one thrown by the engine's runtime would end in that runtime's own termination. What
    // nothing caught below ends in ours, the fault restart.
    try {
        return HandleMainWindowMessage(window, message, wParam, lParam);
    } catch (...) {
        std::terminate();
    }
}

void RequestExit()
{
    g_needExit = true;
    PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
}
