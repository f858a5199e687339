/*
 * Connects the kit's browser host to an ActiveX control's site. The page's window is found through
 * the client site's container document. Every IDispatch handed to scripting is wrapped by
 * WrapDispatch, which remembers each wrapper weakly, so that shutdown can cut all of them off from
 * their page objects.
 */
#include "plugin/kit/activex_browser_host.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace FB::ActiveX {

ActiveXBrowserHost::ActiveXBrowserHost() = default;

ActiveXBrowserHost::~ActiveXBrowserHost() = default;

void ActiveXBrowserHost::SetClientSite(IOleClientSite* site)
{
    // The host keeps its own reference to the site; null clears it.
    if (site)
        site->AddRef();
    m_site.reset(site);
}

DOM::WindowPtr ActiveXBrowserHost::GetDOMWindow()
{
    if (IsShutDown() || !m_site)
        return DOM::WindowPtr();
    win::com_ptr<IOleContainer> container;
    win::com_ptr<IDispatch> document;
    if (FAILED(m_site->GetContainer(container.put())) || !container ||
        FAILED(container->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(document.put()))))
        return DOM::WindowPtr();
    try {
        // The document's parentWindow property yields the window. A script_error during that read
        // gives an empty pointer.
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
    std::lock_guard<std::mutex> lock(m_wrappersMutex);
    // Expired entries are pruned on each wrap, so the list grows only with live wrappers.
    m_wrappers.erase(std::remove_if(m_wrappers.begin(), m_wrappers.end(),
                                    [](const boost::weak_ptr<DispatchJSObject>& known) {
                                        return known.expired();
                                    }),
                     m_wrappers.end());
    m_wrappers.push_back(wrapper);
    return wrapper;
}

void ActiveXBrowserHost::FreeRetainedObjects()
{
    std::vector<boost::weak_ptr<DispatchJSObject>> wrappers;
    {
        std::lock_guard<std::mutex> lock(m_wrappersMutex);
        // The list is swapped out under the lock and released outside it, so a release that leads
        // back into WrapDispatch does not block on the mutex.
        wrappers.swap(m_wrappers);
    }
    // Releasing a page object may run the page's clean-up, which may drop more wrappers.
    for (const auto& known : wrappers) {
        if (boost::shared_ptr<DispatchJSObject> wrapper = known.lock())
            wrapper->Release();
    }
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
