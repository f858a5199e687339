/*
 * Runs calls on the thread that created the window. Post packs a function pointer and its argument
 * into a private window message. WindowProc then calls the function with that argument when the
 * thread's message loop dispatches the message. Close must run on the creating thread, because
 * DestroyWindow only destroys windows of the calling thread.
 */
#include "plugin/kit/activex/activex_message_window.h"

#include "plugin/kit/activex/activex_module.h"

namespace FB::ActiveX {
namespace {

constexpr wchar_t kWindowClass[] = L"TuraVekCaptureMessageWindow";
// Ids from WM_APP upward are free for an application's own messages, so this one cannot collide
// with system messages, which go on to DefWindowProcW.
constexpr UINT kRunCallMessage = WM_APP + 1;

} // namespace

MessageWindow::MessageWindow()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MessageWindow::WindowProc;
    windowClass.hInstance = ModuleHandle();
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass); // fails harmlessly when an earlier window registered it
    // HWND_MESSAGE as parent makes a message-only window: it gets posted messages but is never
    // shown and receives no broadcasts. A failed creation leaves m_window null, and Post then
    // returns false.
    m_window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ModuleHandle(), nullptr);
}

MessageWindow::~MessageWindow()
{
    Close();
}

bool MessageWindow::Post(Call call, void* data)
{
    return m_window && ::PostMessageW(m_window, kRunCallMessage, reinterpret_cast<WPARAM>(call),
                                      reinterpret_cast<LPARAM>(data));
}

void MessageWindow::Close()
{
    if (!m_window)
        return;
    // The calls still queued go with the window: their data is the host's, which frees it.
    ::DestroyWindow(m_window);
    m_window = nullptr;
}

LRESULT CALLBACK MessageWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kRunCallMessage)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // The call travels in wParam and its data in lParam. Both are pointer-sized, so the casts back
    // and forth keep the values intact.
    reinterpret_cast<Call>(wParam)(reinterpret_cast<void*>(lParam));
    return 0;
}

} // namespace FB::ActiveX
