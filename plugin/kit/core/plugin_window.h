// FB::PluginWindow: the window the browser gives a windowed plug-in. Mouse messages reaching it
// become kit events for the attached plug-in object; what the object leaves unhandled goes on to
// the window's own procedure.
#pragma once

#include "plugin/kit/core/plugin_events.h"

#include <windows.h>

namespace FB {

class PluginWindow : public PluginEventSource {
public:
    // Watches the window's messages until destruction; on the window's own thread.
    explicit PluginWindow(HWND window);
    ~PluginWindow() override;
    PluginWindow(const PluginWindow&) = delete;
    PluginWindow& operator=(const PluginWindow&) = delete;

    HWND GetHWND() const { return m_window; }

    // Turns a mouse message into a kit event and sends it; true when a sink handled it. Other
    // messages are not handled.
    bool HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);

    HWND m_window;
};

} // namespace FB
