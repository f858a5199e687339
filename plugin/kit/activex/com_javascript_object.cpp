/*
 * Exposes a scripting object to COM scripting through IDispatch and IDispatchEx. FindDispID
 * records each name once in m_names, so a name's DISPID is its position plus one. Invoke and
 * InvokeEx map the id back to its name, and Call then performs a method call, a property set or a
 * property get on the scripting object, converting VARIANTs through the host. Errors of the script
 * come back as DISP_E_EXCEPTION, with their message in EXCEPINFO. Each live object holds a server
 * reference from construction to destruction.
 */
#include "plugin/kit/activex/com_javascript_object.h"

#include "plugin/kit/activex/activex_module.h"
#include "plugin/kit/activex/com_variant.h"
#include "plugin/kit/core/factory_base.h"
#include "plugin/kit/scripting/utf_convert.h"

#include <algorithm>

namespace FB::ActiveX {
namespace {

// Only A to Z are folded; bytes of multi-byte UTF-8 characters stay as they are, so non-ASCII
// names compare exactly.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Member names are ASCII.
bool EqualIgnoringCase(const std::string& left, const std::string& right)
{
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

// A null EXCEPINFO means the caller wants no details. Otherwise the structure is cleared, and the
// two BSTRs allocated here are passed to the caller.
void FillException(EXCEPINFO* exception, const std::string& message)
{
    if (!exception)
        return;
    *exception = EXCEPINFO{};
    exception->bstrSource = ::SysAllocString(L"TuraVekCapture");
    exception->bstrDescription = ::SysAllocString(utf8_to_wstring(message).c_str());
    exception->scode = E_FAIL;
}

} // namespace

ComJavascriptObject* ComJavascriptObject::Create(const ActiveXBrowserHostPtr& host, const JSAPIPtr& api)
{
    return new ComJavascriptObject(host, api);
}

ComJavascriptObject::ComJavascriptObject(const ActiveXBrowserHostPtr& host, const JSAPIPtr& api)
    : m_host(host), m_api(api)
{
    AddServerReference();
}

ComJavascriptObject::~ComJavascriptObject()
{
    ReleaseServerReference();
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // The plug-in's own script object interface id comes from the factory identity, and it yields
    // the same pointer as IDispatchEx.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDispatchEx ||
        iid == GetFactoryInstance()->Identity().scriptObjectInterfaceId) {
        *object = static_cast<IFBComJavascriptObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ComJavascriptObject::AddRef()
{
    return ++m_references;
}

ULONG STDMETHODCALLTYPE ComJavascriptObject::Release()
{
    // The count is read into a local before the delete, because the members are gone once the
    // object is deleted.
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0; // members are known by name only
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                              DISPID* ids)
{
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // Only the member's own name has an id: its arguments are passed by position.
    for (UINT index = 1; index < count; ++index)
        ids[index] = DISPID_UNKNOWN;
    // GetIDsOfNames always matches case-insensitively and never creates a name. Argument names get
    // no ids, so for names {"run", "x"} it fills {id of run, DISPID_UNKNOWN} but returns
    // DISP_E_UNKNOWNNAME.
    HRESULT hr = FindDispID(wstring_to_utf8(names[0] ? names[0] : L""), true, false, &ids[0]);
    return SUCCEEDED(hr) && count > 1 ? DISP_E_UNKNOWNNAME : hr;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::Invoke(DISPID id, REFIID, LCID, WORD flags,
                                                       DISPPARAMS* params, VARIANT* result,
                                                       EXCEPINFO* exception, UINT*)
{
    return Call(id, flags, params, result, exception);
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetDispID(BSTR name, DWORD flags, DISPID* id)
{
    if (!id)
        return E_POINTER;
    // With fdexNameEnsure, even a name that is not yet a member gets an id, so a later property
    // put through that id can create it.
    return FindDispID(wstring_to_utf8(name ? name : L""), (flags & fdexNameCaseInsensitive) != 0,
                      (flags & fdexNameEnsure) != 0, id);
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params,
                                                         VARIANT* result, EXCEPINFO* exception,
                                                         IServiceProvider*)
{
    return Call(id, flags, params, result, exception);
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::DeleteMemberByName(BSTR name, DWORD)
{
    std::string member = wstring_to_utf8(name ? name : L"");
    // Methods cannot be deleted, which is reported as S_FALSE. Removing a property reports S_OK
    // whether or not it existed, and its id stays in m_names.
    if (m_api->HasMethod(member))
        return S_FALSE;
    m_api->RemoveProperty(member);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::DeleteMemberByDispID(DISPID id)
{
    const std::string* name = NameOf(id);
    if (!name)
        return DISP_E_UNKNOWNNAME;
    if (m_api->HasMethod(*name))
        return S_FALSE;
    m_api->RemoveProperty(*name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetMemberProperties(DISPID, DWORD, DWORD* properties)
{
    if (properties)
        *properties = 0;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetMemberName(DISPID id, BSTR* name)
{
    if (!name)
        return E_POINTER;
    const std::string* member = NameOf(id);
    *name = member ? ::SysAllocString(utf8_to_wstring(*member).c_str()) : nullptr;
    return member ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetNextDispID(DWORD, DISPID id, DISPID* next)
{
    if (!next)
        return E_POINTER;
    // Every call re-reads the member list and finds the current position by name. If the current
    // name is no longer a member, the enumeration ends with S_FALSE. Members met here get ids
    // through IdOf, so enumerating also grows m_names.
    std::vector<std::string> members = m_api->GetMemberNames();
    auto position = members.begin();
    if (id != DISPID_STARTENUM) {
        const std::string* current = NameOf(id);
        position = current ? std::find(members.begin(), members.end(), *current) : members.end();
        if (position != members.end())
            ++position;
    }
    if (position == members.end()) {
        *next = DISPID_UNKNOWN;
        return S_FALSE;
    }
    *next = IdOf(*position);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ComJavascriptObject::GetNameSpaceParent(IUnknown** parent)
{
    if (parent)
        *parent = nullptr;
    return E_NOTIMPL;
}

HRESULT ComJavascriptObject::FindDispID(const std::string& name, bool caseInsensitive, bool ensure,
                                        DISPID* id)
{
    *id = DISPID_UNKNOWN;
    std::string member = name;
    // An exact match wins. Otherwise, for example, "VALUE" looked up case-insensitively finds the
    // member "value" and gets that member's id, so both spellings share one DISPID.
    if (!m_api->HasMethod(member) && !m_api->HasProperty(member) && caseInsensitive) {
        std::vector<std::string> members = m_api->GetMemberNames();
        auto found = std::find_if(members.begin(), members.end(),
                                  [&](const std::string& known) { return EqualIgnoringCase(known, name); });
        if (found != members.end())
            member = *found;
    }
    // With ensure set, an unknown name still gets an id; without it the lookup fails and *id stays
    // DISPID_UNKNOWN.
    if (!ensure && !m_api->HasMethod(member) && !m_api->HasProperty(member))
        return DISP_E_UNKNOWNNAME;
    *id = IdOf(member);
    return S_OK;
}

DISPID ComJavascriptObject::IdOf(const std::string& name)
{
    // Ids are never removed or reused: "a" gets 1, "b" gets 2, and "a" again gets 1. An id
    // therefore stays valid after its member is deleted. Starting at 1 leaves DISPID_VALUE and
    // negative reserved ids unmatched by NameOf.
    auto found = std::find(m_names.begin(), m_names.end(), name);
    if (found == m_names.end())
        found = m_names.insert(m_names.end(), name);
    return static_cast<DISPID>(found - m_names.begin()) + 1;
}

const std::string* ComJavascriptObject::NameOf(DISPID id) const
{
    if (id < 1 || static_cast<size_t>(id) > m_names.size())
        return nullptr;
    return &m_names[static_cast<size_t>(id) - 1];
}

HRESULT ComJavascriptObject::Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception)
{
    const std::string* found = NameOf(id);
    if (!found)
        return DISP_E_MEMBERNOTFOUND;
    // Copied so that the name stays valid whatever the script call below does to m_names.
    const std::string name = *found;
    UINT count = params ? params->cArgs : 0;
    UINT named = params ? params->cNamedArgs : 0;
    try {
        // A method is called only when the member is a method. A DISPATCH_METHOD request on a
        // property falls through to the property put or get below, if those flags are also set.
        if ((flags & DISPATCH_METHOD) && m_api->HasMethod(name)) {
            // Named arguments (such as the caller's "this") come first; the others last to first.
            VariantList args;
            // DISPPARAMS holds the arguments in reverse order, with the named ones first. For
            // cArgs 3 and cNamedArgs 1, rgvarg[0] is named, and the loop pushes rgvarg[2] then
            // rgvarg[1], so the first positional argument comes first.
            for (UINT index = count; index > named; --index)
                args.push_back(FromVariant(params->rgvarg[index - 1], m_host));
            variant value = m_api->Invoke(name, args);
            return result ? ToVariant(value, result) : S_OK;
        }
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (count < 1)
                return DISP_E_BADPARAMCOUNT;
            // For a property put the new value is rgvarg[0]; a put with no arguments fails with
            // DISP_E_BADPARAMCOUNT.
            m_api->SetProperty(name, FromVariant(params->rgvarg[0], m_host));
            return S_OK;
        }
        if (flags & DISPATCH_PROPERTYGET)
            return result ? ToVariant(m_api->GetProperty(name), result) : S_OK;
        return DISP_E_MEMBERNOTFOUND;
    } catch (const script_error& error) {
        FillException(exception, error.what());
        return DISP_E_EXCEPTION;
    } catch (const std::exception& error) {
        FillException(exception, error.what());
        return DISP_E_EXCEPTION;
    }
}

} // namespace FB::ActiveX
