// A hidden message-only window on the thread that creates it (the control's apartment): calls
// posted to it from any thread run on that thread's message loop.
#pragma once

#include <windows.h>

namespace FB::ActiveX {

class MessageWindow {
public:
    using Call = void (*)(void*);

    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // From any thread; false when the window is gone or the post failed.
    bool Post(Call call, void* data);
    // On the window's thread: destroys the window, dropping the calls still queued.
    void Close();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window;
};

} // namespace FB::ActiveX
