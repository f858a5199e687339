/*
 * Turns the Win32 mouse messages of the plug-in window into kit events. The constructor subclasses
 * the window with this object as reference data, so SubclassProc can route each message to
 * HandleWindowMessage. That method sends the matching event to the attached sinks through
 * SendEvent. The destructor removes the subclass, so messages stop reaching the object once it is
 * gone.
 */
#include "plugin/kit/core/plugin_window.h"

#include <commctrl.h>
#include <windowsx.h>

namespace FB {

namespace {

// Any number the window's other subclasses do not use.
constexpr UINT_PTR kSubclassId = 0x46425057;

} // namespace

PluginWindow::PluginWindow(HWND window) : m_window(window)
{
    ::SetWindowSubclass(m_window, &PluginWindow::SubclassProc, kSubclassId,
                        reinterpret_cast<DWORD_PTR>(this));
}

PluginWindow::~PluginWindow()
{
    ::RemoveWindowSubclass(m_window, &PluginWindow::SubclassProc, kSubclassId);
}

bool PluginWindow::HandleWindowMessage(UINT message, WPARAM, LPARAM lParam)
{
    // These are signed client coordinates; GET_X_LPARAM keeps negative values, e.g. while the
    // mouse is captured outside the window.
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_LBUTTONDOWN: {
        MouseDownEvent event(MouseButtonEvent::MouseButton_Left, x, y);
        return SendEvent(&event);
    }
    case WM_RBUTTONDOWN: {
        MouseDownEvent event(MouseButtonEvent::MouseButton_Right, x, y);
        return SendEvent(&event);
    }
    case WM_MBUTTONDOWN: {
        MouseDownEvent event(MouseButtonEvent::MouseButton_Middle, x, y);
        return SendEvent(&event);
    }
    case WM_LBUTTONUP: {
        MouseUpEvent event(MouseButtonEvent::MouseButton_Left, x, y);
        return SendEvent(&event);
    }
    case WM_RBUTTONUP: {
        MouseUpEvent event(MouseButtonEvent::MouseButton_Right, x, y);
        return SendEvent(&event);
    }
    case WM_MBUTTONUP: {
        MouseUpEvent event(MouseButtonEvent::MouseButton_Middle, x, y);
        return SendEvent(&event);
    }
    case WM_MOUSEMOVE: {
        MouseMoveEvent event(x, y);
        return SendEvent(&event);
    }
    default:
        // Other messages are not offered to the sinks.
        return false;
    }
}

LRESULT CALLBACK PluginWindow::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    // A message some sink handled returns 0 and goes no further. Unhandled ones, including mouse
    // messages every sink declined, pass on to the window's previous procedure.
    if (reinterpret_cast<PluginWindow*>(self)->HandleWindowMessage(message, wParam, lParam))
        return 0;
    return ::DefSubclassProc(window, message, wParam, lParam);
}

} // namespace FB
