/*
 * Gives the plug-in the page behind one ActiveX control. The page's window is reached from the
 * client site's container, wrapped page objects are kept in a list until they are freed, and async
 * calls are posted to the message window. SetClientSite supplies the site that every page lookup
 * needs. OnShutdown takes down the window, then the wrappers, then the site, in that order.
 */
#include "plugin/kit/activex/activex_browser_host.h"

#include <boost/make_shared.hpp>


namespace FB::ActiveX {

ActiveXBrowserHost::ActiveXBrowserHost() = default;

ActiveXBrowserHost::~ActiveXBrowserHost() = default;

void ActiveXBrowserHost::SetClientSite(IOleClientSite* site)
{
    // The site gets a reference of its own before m_site takes it; a null site clears it.
    if (site)
        site->AddRef();
    m_site.reset(site);
}

DOM::WindowPtr ActiveXBrowserHost::GetDOMWindow()
{
    // After shutdown, or before any site is set, there is no page to reach.
    if (IsShutDown() || !m_site)
        return DOM::WindowPtr();
    win::com_ptr<IOleContainer> container;
    win::com_ptr<IDispatch> document;
    if (FAILED(m_site->GetContainer(container.put())) || !container ||
        FAILED(container->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(document.put()))))
        return DOM::WindowPtr();
    try {
        variant window = WrapDispatch(document.get())->GetProperty("parentWindow");
        if (!window.is_object() || !window.get_object())
            return DOM::WindowPtr();
        return boost::make_shared<DOM::Window>(window.get_object());
    } catch (const script_error&) {
        return DOM::WindowPtr();
    }
}

JSObjectPtr ActiveXBrowserHost::WrapDispatch(IDispatch* object)
{
    auto wrapper = boost::make_shared<DispatchJSObject>(shared_from_this(), object);
    m_wrappers.Add(wrapper);
    return wrapper;
}

void ActiveXBrowserHost::FreeRetainedObjects()
{
    m_wrappers.ReleaseAll();
}

bool ActiveXBrowserHost::ScheduleAsyncCall(void (*call)(void*), void* data)
{
    return m_window.Post(call, data);
}

void ActiveXBrowserHost::OnShutdown()
{
    m_window.Close();
    FreeRetainedObjects();
    m_site.reset();
}

} // namespace FB::ActiveX
