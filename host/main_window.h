// The host's hidden main window: it runs captures on the UI thread, carries the periodic restart
// timer, and is how an exit request reaches the message loop.
#pragma once

#include <windows.h>

#include <atomic>

constexpr wchar_t kMainWindowName[] = L"SonvikLensbridge";
// The periodic restart of a host started without a listen port: 3 hours.
constexpr UINT_PTR ID_TIMER_CLOSEPROCESS = 1;
constexpr UINT kCloseProcessDelayMs = 10800000;

// Set by RequestExit and never cleared; the message loop ends at the next message while it is
// set, and an ending host answers hand-overs "error".
extern std::atomic<bool> g_needExit;
extern HWND g_mainWindow;

// Registers the class and creates the hidden window into g_mainWindow; logs and returns false
// on failure.
bool CreateMainWindow(HINSTANCE instance);

// No exception leaves it: one that nothing caught ends in the fault restart.
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Sets g_needExit, then posts WM_CLOSE to the main window; from any thread.
void RequestExit();
