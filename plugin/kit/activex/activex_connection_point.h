// The control's connection point for its event source interface: each advised sink becomes an
// event interface of the scripting object and receives every event as a call by the event's name.
#pragma once

#include "plugin/kit/activex/activex_browser_host.h"
#include "plugin/kit/scripting/jsapi.h"

#include <ocidl.h>

#include <boost/function.hpp>

#include <map>

namespace FB::ActiveX {

class EventConnectionPoint : public IConnectionPoint {
public:
    // The point lives inside its container and shares its references; api gives the scripting
    // object, created when the first sink is advised.
    EventConnectionPoint(IConnectionPointContainer* container, const ActiveXBrowserHostPtr& host,
                         const boost::function<JSAPIPtr()>& api);
    ~EventConnectionPoint();
    EventConnectionPoint(const EventConnectionPoint&) = delete;
    EventConnectionPoint& operator=(const EventConnectionPoint&) = delete;

    // Unadvises every sink.
    void Clear();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IConnectionPoint
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

private:
    IConnectionPointContainer* m_container;
    ActiveXBrowserHostPtr m_host;
    boost::function<JSAPIPtr()> m_api;
    DWORD m_nextCookie = 1;
    std::map<DWORD, JSObjectPtr> m_sinks;
};

} // namespace FB::ActiveX
