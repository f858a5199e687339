/*
 * Implements the ActiveX control that a page embeds: one COM object answers for the scripting, OLE
 * object, object safety, connection point and property bag interfaces. Each control owns a browser
 * host and a plug-in object made by the factory. Every IDispatch and IDispatchEx call is forwarded
 * to a scripting object made on first use. The plug-in is made ready once, when the parameters
 * have been loaded (by Load or InitNew) and a client site is set, in whichever order these come.
 * Each control holds a server reference from construction until destruction.
 */
#include "plugin/kit/activex/activex_control.h"

#include "plugin/kit/activex/activex_module.h"
#include "plugin/kit/activex/com_variant.h"
#include "plugin/kit/core/factory_base.h"
#include "plugin/kit/scripting/utf_convert.h"

#include <boost/make_shared.hpp>

#include <olectl.h>

#include <map>
#include <new>
#include <string>
#include <vector>

namespace FB::ActiveX {
namespace {

// These are the two options a page's container may ask for; SetInterfaceSafetyOptions accepts no
// other bits.
constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
// OLEMISC_SETCLIENTSITEFIRST, OLEMISC_ACTIVATEWHENVISIBLE, OLEMISC_INSIDEOUT,
// OLEMISC_CANTLINKINSIDE and OLEMISC_RECOMPOSEONRESIZE, as registered.
constexpr DWORD kMiscStatus = 131473;

bool IsScriptingInterface(REFIID iid)
{
    // IDispatch, IDispatchEx and the control's own interface all reach the same scripting object
    // and share one set of safety options.
    return iid == IID_IDispatch || iid == IID_IDispatchEx ||
           iid == GetFactoryInstance()->Identity().controlInterfaceId;
}

// The names of the bag's properties, when it can list them (IPropertyBag2, as browsers' bags do).
bool ListPropertyNames(IPropertyBag* bag, std::vector<std::wstring>& names)
{
    win::com_ptr<IPropertyBag2> list;
    ULONG count = 0;
    // A bag without IPropertyBag2, or one that cannot count its properties, makes the caller fall
    // back to a fixed list.
    if (FAILED(bag->QueryInterface(IID_IPropertyBag2, reinterpret_cast<void**>(list.put()))) ||
        FAILED(list->CountProperties(&count)))
        return false;
    std::vector<PROPBAG2> properties(count);
    ULONG listed = 0;
    // With a count of 0, no info is asked for and the list stays empty, which still counts as
    // success.
    if (count > 0 && FAILED(list->GetPropertyInfo(0, count, properties.data(), &listed)))
        return false;
    // Only entries the bag filled in are used, never more than were allocated; each name the bag
    // allocated is freed, a null one too.
    for (ULONG i = 0; i < listed && i < count; ++i) {
        if (properties[i].pstrName)
            names.emplace_back(properties[i].pstrName);
        ::CoTaskMemFree(properties[i].pstrName);
    }
    return true;
}

// The property's value as text; false when the bag has none under the name.
bool ReadText(IPropertyBag* bag, const std::wstring& name, IErrorLog* log, std::string& text)
{
    // Asked for as text; the bag converts what it holds.
    ScopedVariant value;
    value.get()->vt = VT_BSTR;
    value.get()->bstrVal = nullptr;
    if (FAILED(bag->Read(name.c_str(), value.get(), log)))
        return false;
    // A bag that returns another type is converted in place; a value that cannot become text
    // counts as absent.
    if (value.get()->vt != VT_BSTR &&
        FAILED(::VariantChangeType(value.get(), value.get(), 0, VT_BSTR)))
        return false;
    BSTR characters = value.get()->bstrVal;
    // The length is taken from the BSTR, not from a terminator, and a null BSTR gives empty text.
    text = wstring_to_utf8(std::wstring(characters ? characters : L"", ::SysStringLen(characters)));
    return true;
}

std::map<std::string, std::string> ReadParams(IPropertyBag* bag, IErrorLog* log)
{
    std::vector<std::wstring> names;
    // A bag that cannot list its own is asked for the parameters the kit reads.
    if (!ListPropertyNames(bag, names))
        names = {utf8_to_wstring(kOnloadParam), utf8_to_wstring(kWindowlessParam)};
    std::map<std::string, std::string> params;
    for (const std::wstring& name : names) {
        std::string text;
        // A name the bag cannot read is left out of the map rather than stored as empty.
        if (ReadText(bag, name, log, text))
            params[wstring_to_utf8(name)] = text;
    }
    return params;
}

} // namespace

ActiveXControl* ActiveXControl::Create()
{
    return new ActiveXControl();
}

ActiveXControl::ActiveXControl()
    : m_host(boost::make_shared<ActiveXBrowserHost>()),
      m_plugin(GetFactoryInstance()->CreatePlugin(GetFactoryInstance()->Identity().mimeType)),
      m_connectionPoint(this, m_host, [this]() { return m_plugin->GetRootJSAPI(); })
{
    // Counted as a server reference until the destructor releases it.
    AddServerReference();
    m_plugin->SetHost(m_host);
}

ActiveXControl::~ActiveXControl()
{
    // Sinks are unadvised first, while m_plugin still exists for the point's api function to
    // reach; the point's own destructor then finds none.
    m_connectionPoint.Clear();
    if (m_script)
        m_script->Release();
    // The plug-in object lets go of its scripting object and the page objects it holds.
    m_plugin.reset();
    // The host shuts down after the plug-in is gone, and the server reference goes last.
    m_host->Shutdown();
    ReleaseServerReference();
}

ComJavascriptObject* ActiveXControl::Script()
{
    // Made on first use and kept until the control goes; the destructor releases it.
    if (!m_script)
        m_script = ComJavascriptObject::Create(m_host, m_plugin->GetRootJSAPI());
    return m_script;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The IUnknown and scripting queries all return the same IFBControl pointer; IPersist is
    // answered by the property bag interface.
    if (iid == IID_IUnknown || IsScriptingInterface(iid))
        *object = static_cast<IFBControl*>(this);
    else if (iid == IID_IOleObject)
        *object = static_cast<IOleObject*>(this);
    else if (iid == IID_IObjectSafety)
        *object = static_cast<IObjectSafety*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistPropertyBag || iid == IID_IPersist)
        *object = static_cast<IPersistPropertyBag*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ActiveXControl::AddRef()
{
    return ++m_references;
}

ULONG STDMETHODCALLTYPE ActiveXControl::Release()
{
    ULONG left = --m_references;
    // The control deletes itself when its last reference goes, which runs the destructor's
    // teardown.
    if (left == 0)
        delete this;
    return left;
}

// Every IDispatch and IDispatchEx call from here on goes to the scripting object, creating it if
// this is the first call.
HRESULT STDMETHODCALLTYPE ActiveXControl::GetTypeInfoCount(UINT* count)
{
    return Script()->GetTypeInfoCount(count);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info)
{
    return Script()->GetTypeInfo(index, locale, info);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count,
                                                         LCID locale, DISPID* ids)
{
    return Script()->GetIDsOfNames(iid, names, count, locale, ids);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                                  DISPPARAMS* params, VARIANT* result,
                                                  EXCEPINFO* exception, UINT* argumentError)
{
    return Script()->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetDispID(BSTR name, DWORD flags, DISPID* id)
{
    return Script()->GetDispID(name, flags, id);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::InvokeEx(DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                                                    VARIANT* result, EXCEPINFO* exception,
                                                    IServiceProvider* caller)
{
    return Script()->InvokeEx(id, locale, flags, params, result, exception, caller);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::DeleteMemberByName(BSTR name, DWORD flags)
{
    return Script()->DeleteMemberByName(name, flags);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::DeleteMemberByDispID(DISPID id)
{
    return Script()->DeleteMemberByDispID(id);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties)
{
    return Script()->GetMemberProperties(id, fetch, properties);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetMemberName(DISPID id, BSTR* name)
{
    return Script()->GetMemberName(id, name);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetNextDispID(DWORD flags, DISPID id, DISPID* next)
{
    return Script()->GetNextDispID(flags, id, next);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetNameSpaceParent(IUnknown** parent)
{
    return Script()->GetNameSpaceParent(parent);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::SetClientSite(IOleClientSite* site)
{
    m_host->SetClientSite(site);
    // The site may come before or after the parameters; whichever of the two arrives last makes
    // the plug-in ready.
    SetReadyWhenComplete();
    return S_OK;
}

void ActiveXControl::SetReadyWhenComplete()
{
    // Runs once only. For example, with InitNew and then SetClientSite(site), the first call stops
    // at the missing site and the second finds both and sets m_ready. A new site after Close does
    // not make the plug-in ready again.
    if (m_ready || !m_paramsLoaded || !m_host->GetClientSite())
        return;
    m_ready = true;
    ComJavascriptObject* script = Script();
    // The plug-in receives the scripting object wrapped as a page object, held by the host with
    // its other wrappers.
    m_plugin->SetReady(script ? m_host->WrapDispatch(script) : JSObjectPtr());
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetClientSite(IOleClientSite** site)
{
    if (!site)
        return E_POINTER;
    *site = m_host->GetClientSite();
    if (*site)
        (*site)->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::SetHostNames(LPCOLESTR, LPCOLESTR)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Close(DWORD)
{
    // Closing only drops the client site; the plug-in stays ready.
    m_host->SetClientSite(nullptr);
    return S_OK;
}

// Monikers, data transfer, verbs, extents, advise sinks and colour schemes are not supported.
// Where an out pointer is given, it is cleared first.
HRESULT STDMETHODCALLTYPE ActiveXControl::SetMoniker(DWORD, IMoniker*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::InitFromData(IDataObject*, BOOL, DWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetClipboardData(DWORD, IDataObject** data)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::EnumVerbs(IEnumOLEVERB** verbs)
{
    if (verbs)
        *verbs = nullptr;
    return OLEOBJ_E_NOVERBS;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Update()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::IsUpToDate()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetUserClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = GetFactoryInstance()->Identity().controlClassId;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetUserType(DWORD form, LPOLESTR* userType)
{
    // The user type name is looked up in the registry under the control's class id.
    return ::OleRegGetUserType(GetFactoryInstance()->Identity().controlClassId, form, userType);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::SetExtent(DWORD, SIZEL*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetExtent(DWORD, SIZEL*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Advise(IAdviseSink*, DWORD* connection)
{
    if (connection)
        *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Unadvise(DWORD)
{
    return OLE_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::EnumAdvise(IEnumSTATDATA** advise)
{
    if (advise)
        *advise = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::SetColorScheme(LOGPALETTE*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported,
                                                                     DWORD* enabled)
{
    if (!supported || !enabled)
        return E_POINTER;
    // Only the scripting interfaces carry safety options; for any other interface both outputs are
    // zeroed.
    if (!IsScriptingInterface(iid)) {
        *supported = *enabled = 0;
        return E_NOINTERFACE;
    }
    *supported = kSafetyOptions;
    *enabled = m_safetyOptions;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled)
{
    if (!IsScriptingInterface(iid))
        return E_NOINTERFACE;
    // Any mask bit outside the two safety options fails the whole call, and nothing changes.
    if (mask & ~kSafetyOptions)
        return E_FAIL;
    // Only the masked bits change. With options 3, mask 2 and enabled 0, the result is (3 & ~2) |
    // 0 = 1: untrusted callers stay on and untrusted data goes off.
    m_safetyOptions = (m_safetyOptions & ~mask) | (enabled & mask);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::GetClassID(CLSID* clsid)
{
    return GetUserClassID(clsid);
}

HRESULT STDMETHODCALLTYPE ActiveXControl::InitNew()
{
    // Parameters load once: a second InitNew or Load, in either order, is refused.
    if (m_paramsLoaded)
        return E_UNEXPECTED;
    m_paramsLoaded = true;
    SetReadyWhenComplete();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Load(IPropertyBag* bag, IErrorLog* log)
{
    if (!bag)
        return E_POINTER;
    if (m_paramsLoaded)
        return E_UNEXPECTED;
    // Only running out of memory becomes an HRESULT; other exceptions from reading or SetParams
    // are not caught here.
    try {
        m_plugin->SetParams(ReadParams(bag, log));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Marked only after SetParams returns, so a failed read leaves Load or InitNew free to run
    // again.
    m_paramsLoaded = true;
    SetReadyWhenComplete();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::Save(IPropertyBag*, BOOL, BOOL)
{
    // Saving writes nothing to the bag and reports success.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ActiveXControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only the event source interface has a point. The AddRef lands on the control, since the
    // point shares its count.
    if (iid != GetFactoryInstance()->Identity().eventSourceInterfaceId)
        return CONNECT_E_NOCONNECTION;
    *point = &m_connectionPoint;
    m_connectionPoint.AddRef();
    return S_OK;
}

} // namespace FB::ActiveX
