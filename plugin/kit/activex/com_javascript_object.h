// The COM script object of the class FBComJavascriptObject: a scripting object (FB::JSAPI) that
// the page reaches by name through IDispatch and IDispatchEx. Members get their DISPIDs as the
// page first names them; a script_error comes out as the page's exception.
#pragma once

#include "plugin/kit/activex/activex_browser_host.h"
#include "plugin/kit/activex/activex_interfaces.h"
#include "plugin/kit/scripting/jsapi.h"

#include <atomic>
#include <string>
#include <vector>

namespace FB::ActiveX {

class ComJavascriptObject final : public IFBComJavascriptObject {
public:
    // A new object with one reference, owned by the caller.
    static ComJavascriptObject* Create(const ActiveXBrowserHostPtr& host, const JSAPIPtr& api);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    // IDispatchEx
    HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD flags, DISPID* id) override;
    HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO* exception,
                                       IServiceProvider* caller) override;
    HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR name, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID id) override;
    HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
    HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
    HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** parent) override;

    const JSAPIPtr& GetAPI() const { return m_api; }

private:
    ComJavascriptObject(const ActiveXBrowserHostPtr& host, const JSAPIPtr& api);
    ~ComJavascriptObject();

    // The DISPID of a member the scripting object knows, or of any name when ensure is set.
    HRESULT FindDispID(const std::string& name, bool caseInsensitive, bool ensure, DISPID* id);
    DISPID IdOf(const std::string& name);
    const std::string* NameOf(DISPID id) const;
    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception);

    std::atomic<ULONG> m_references{1};
    ActiveXBrowserHostPtr m_host;
    JSAPIPtr m_api;
    // DISPID n names m_names[n - 1]; DISPID 0 is the object's default value.
    std::vector<std::string> m_names;
};

} // namespace FB::ActiveX
