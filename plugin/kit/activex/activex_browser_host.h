// The ActiveX front's browser host for one control: the page reached through the control's
// client site, calls moved onto the control's thread through a hidden message window, and the
// page objects it has wrapped for the plug-in.
#pragma once

#include "plugin/kit/activex/activex_message_window.h"
#include "plugin/kit/scripting/browser_host.h"
#include "plugin/kit/scripting/retained_objects.h"
#include "plugin/kit/activex/dispatch_js_object.h"

#include "common/com_owners.h"

#include <oleidl.h>

namespace FB::ActiveX {

class ActiveXBrowserHost : public BrowserHost {
public:
    // On the control's thread, which is the browser's main thread for the plug-in.
    ActiveXBrowserHost();
    ~ActiveXBrowserHost() override;

    void SetClientSite(IOleClientSite* site);
    IOleClientSite* GetClientSite() const { return m_site.get(); }

    // The page's window: the "parentWindow" of the document that contains the client site.
    DOM::WindowPtr GetDOMWindow() override;
    void FreeRetainedObjects() override;

    // A page object, retained by the wrapper until the wrapper goes or FreeRetainedObjects runs.
    JSObjectPtr WrapDispatch(IDispatch* object);

protected:
    bool ScheduleAsyncCall(void (*call)(void*), void* data) override;
    void OnShutdown() override;

private:
    win::com_ptr<IOleClientSite> m_site;
    MessageWindow m_window;
    RetainedObjects<DispatchJSObject> m_wrappers;
};

typedef boost::shared_ptr<ActiveXBrowserHost> ActiveXBrowserHostPtr;

} // namespace FB::ActiveX
