/*
 * Connects page event sinks to the plug-in's scripting object. Advise wraps a sink's IDispatch
 * through the browser host, registers it as an event interface and files it under a new cookie.
 * Unadvise and Clear unregister it again. The point keeps no reference count of its own and
 * forwards AddRef and Release to its container, so it lives as long as the control that holds it.
 */
#include "plugin/kit/activex/activex_connection_point.h"

#include "plugin/kit/core/factory_base.h"

#include <olectl.h>

namespace FB::ActiveX {

EventConnectionPoint::EventConnectionPoint(IConnectionPointContainer* container,
                                           const ActiveXBrowserHostPtr& host,
                                           const boost::function<JSAPIPtr()>& api)
    : m_container(container), m_host(host), m_api(api)
{
}

EventConnectionPoint::~EventConnectionPoint()
{
    Clear();
}

void EventConnectionPoint::Clear()
{
    // With nothing advised, m_api is not called, so clearing never brings the scripting object
    // into being.
    if (m_sinks.empty())
        return;
    JSAPIPtr api = m_api();
    for (const auto& [cookie, sink] : m_sinks)
        api->UnregisterEventInterface(sink);
    m_sinks.clear();
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EventConnectionPoint::AddRef()
{
    return m_container->AddRef();
}

ULONG STDMETHODCALLTYPE EventConnectionPoint::Release()
{
    return m_container->Release();
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = GetFactoryInstance()->Identity().eventSourceInterfaceId;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    m_container->AddRef();
    *container = m_container;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    win::com_ptr<IDispatch> dispatch;
    // A sink without IDispatch cannot receive events by name, so it is refused.
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put()))))
        return CONNECT_E_CANNOTCONNECT;
    JSObjectPtr wrapped = m_host->WrapDispatch(dispatch.get());
    m_api()->RegisterEventInterface(wrapped);
    *cookie = m_nextCookie++;
    m_sinks.emplace(*cookie, wrapped);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::Unadvise(DWORD cookie)
{
    auto found = m_sinks.find(cookie);
    // An unknown cookie, including one already unadvised, changes nothing.
    if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
    m_api()->UnregisterEventInterface(found->second);
    m_sinks.erase(found);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    // Connections cannot be listed; the out pointer is still cleared.
    if (connections)
        *connections = nullptr;
    return E_NOTIMPL;
}

} // namespace FB::ActiveX
