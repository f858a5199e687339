// FB::BrowserHost: what a front (NPAPI, ActiveX) gives the plug-in of the browser that hosts one
// page element: the page's window, moving calls onto the browser's main thread, and letting go of
// the page objects it holds.
#pragma once

#include "plugin/kit/scripting/dom_window.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <windows.h>

#include <mutex>

namespace FB {

class BrowserHost : public boost::enable_shared_from_this<BrowserHost> {
public:
    // The thread that creates the host is the browser's main thread.
    BrowserHost();
    virtual ~BrowserHost();
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // The page's DOM window; null when the browser gives none or the element has gone away.
    virtual DOM::WindowPtr GetDOMWindow() = 0;

    // Releases every page object this host still retains for the plug-in (listeners, the window),
    // breaking reference cycles between the page and the scripting object. Main thread only.
    virtual void FreeRetainedObjects() = 0;

    // Runs the call on the main thread later, from any thread, also from the main thread itself;
    // whatever the call raises ends there. False, and the call is dropped, once the host has been
    // shut down; a call still pending at shut-down runs then, and finds the host shut down.
    bool ScheduleOnMainThread(const boost::function<void()>& call);

    bool IsMainThread() const { return ::GetCurrentThreadId() == m_mainThreadId; }

    // Called by the front on the main thread when the page element goes away: later calls reach
    // no browser.
    void Shutdown();
    bool IsShutDown() const;

protected:
    // The front's own way to run call(data) on the main thread; false when it cannot.
    virtual bool ScheduleAsyncCall(void (*call)(void*), void* data) = 0;
    // The front's own clean-up at shut-down, run once on the main thread.
    virtual void OnShutdown() {}

private:
    const DWORD m_mainThreadId;
    mutable std::mutex m_mutex;
    bool m_shutDown = false;
};

} // namespace FB
