/*
 * Fakes the page side that a COM control sees. PageObject answers IDispatch only for names it has
 * been given: it serves stored properties to property gets and records each accepted method call
 * with its arguments and thread. Properties and methods draw DISPIDs from one list, in order of
 * first registration. CreatePageSite links a document, its parentWindow and a location, and hands
 * back a ClientSite whose container is the document. ParamBag returns name/text pairs through
 * IPropertyBag, and through IPropertyBag2 it only lists the names.
 */
#include "tests/plugin/com_page.h"

#include <algorithm>
#include <cstring>

PageObject* PageObject::Create()
{
    return new PageObject();
}

PageObject::~PageObject()
{
    for (auto& [name, value] : m_properties)
        ::VariantClear(&value);
}

void PageObject::SetTextProperty(const std::wstring& name, const std::wstring& value)
{
    // Registers the name so that GetIDsOfNames and Invoke can find the property.
    IdOf(name);
    // For a new name, operator[] value-initialises the VARIANT to zero (VT_EMPTY), so the first
    // VariantClear does nothing.
    VARIANT& stored = m_properties[name];
    ::VariantClear(&stored);
    stored.vt = VT_BSTR;
    stored.bstrVal = ::SysAllocString(value.c_str());
}

void PageObject::SetObjectProperty(const std::wstring& name, IDispatch* value)
{
    IdOf(name);
    VARIANT& stored = m_properties[name];
    ::VariantClear(&stored);
    stored.vt = VT_DISPATCH;
    stored.pdispVal = value;
    // The property holds its own reference, which VariantClear gives back when the value is
    // replaced or the object is destroyed.
    value->AddRef();
}

void PageObject::AcceptCalls(const std::wstring& name)
{
    // The empty name stands for the object itself and is reached through DISPID_VALUE, so it gets
    // no DISPID.
    if (!name.empty())
        IdOf(name);
    m_methods.push_back(name);
}

std::vector<RecordedCall> PageObject::Calls() const
{
    return m_calls;
}

DISPID PageObject::IdOf(const std::wstring& name)
{
    auto found = std::find(m_names.begin(), m_names.end(), name);
    if (found == m_names.end())
        found = m_names.insert(m_names.end(), name);
    // DISPIDs are 1-based positions in m_names: the first name gets 1 and the third gets 3. A name
    // already present keeps its id, so registering it again adds no duplicate.
    return static_cast<DISPID>(found - m_names.begin()) + 1;
}

HRESULT STDMETHODCALLTYPE PageObject::QueryInterface(REFIID iid, void** object)
{
    // Both bases derive from IUnknown; IUnknown is answered through the IDispatch base so that the
    // object has one identity.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IOleContainer || iid == IID_IParseDisplayName)
        *object = static_cast<IOleContainer*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE PageObject::AddRef()
{
    return ++m_references;
}

ULONG STDMETHODCALLTYPE PageObject::Release()
{
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE PageObject::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PageObject::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE PageObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    for (UINT index = 0; index < count; ++index)
        ids[index] = DISPID_UNKNOWN;
    auto found = std::find(m_names.begin(), m_names.end(), std::wstring(names[0]));
    if (found == m_names.end())
        return DISP_E_UNKNOWNNAME;
    ids[0] = static_cast<DISPID>(found - m_names.begin()) + 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PageObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                              VARIANT* result, EXCEPINFO*, UINT*)
{
    std::wstring name;
    // DISPID_VALUE maps to the empty name. Any other id must lie in 1..m_names.size().
    if (id != DISPID_VALUE) {
        if (id < 1 || static_cast<size_t>(id) > m_names.size())
            return DISP_E_MEMBERNOTFOUND;
        name = m_names[static_cast<size_t>(id) - 1];
    }
    if (flags & DISPATCH_METHOD) {
        // A method call is answered only when its name was passed to AcceptCalls.
        if (std::find(m_methods.begin(), m_methods.end(), name) == m_methods.end())
            return DISP_E_MEMBERNOTFOUND;
        RecordedCall call{name, {}, ::GetCurrentThreadId()};
        // rgvarg holds the named arguments first and the positional ones last to first. Counting
        // down from cArgs therefore records the positional arguments in call order: with cArgs 3
        // and cNamedArgs 0, it visits rgvarg[2], [1] and [0].
        for (UINT index = params->cArgs; index > params->cNamedArgs; --index) {
            const VARIANT& arg = params->rgvarg[index - 1];
            RecordedArgument recorded{arg.vt, L"", 0, nullptr};
            if (arg.vt == VT_BSTR)
                recorded.text.assign(arg.bstrVal, ::SysStringLen(arg.bstrVal));
            if (arg.vt == VT_DISPATCH && arg.pdispVal) {
                arg.pdispVal->AddRef();
                // The deleter drops this extra reference when the last copy of the record goes.
                recorded.object.reset(arg.pdispVal, [](IDispatch* object) { object->Release(); });
            }
            VARIANT number;
            ::VariantInit(&number);
            // A non-text value that converts to a double also gets a number, so VT_I4 16 gives
            // 16.0; text arguments keep the number 0.
            if (arg.vt != VT_BSTR && SUCCEEDED(::VariantChangeType(&number, const_cast<VARIANT*>(&arg), 0, VT_R8)))
                recorded.number = number.dblVal;
            call.args.push_back(recorded);
        }
        m_calls.push_back(call);
        // The hook runs only after the record is stored, so the call is kept whatever the hook
        // does.
        if (m_raise)
            m_raise();
        return S_OK;
    }
    auto found = m_properties.find(name);
    // Anything other than a property get fails, including puts, and so does a get for a name with
    // no stored property.
    if (!(flags & DISPATCH_PROPERTYGET) || found == m_properties.end())
        return DISP_E_MEMBERNOTFOUND;
    // A null result means the caller wants no value. VariantCopy duplicates BSTRs and adds a
    // reference to objects.
    return result ? ::VariantCopy(result, &found->second) : S_OK;
}

HRESULT STDMETHODCALLTYPE PageObject::ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE PageObject::EnumObjects(DWORD, IEnumUnknown**)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE PageObject::LockContainer(BOOL)
{
    return S_OK;
}

ClientSite* ClientSite::Create(PageObject* document)
{
    return new ClientSite(document);
}

ClientSite::ClientSite(PageObject* document) : m_document(document)
{
    // The site keeps the document alive until the site's own last release.
    m_document->AddRef();
}

ClientSite::~ClientSite()
{
    m_document->Release();
}

HRESULT STDMETHODCALLTYPE ClientSite::QueryInterface(REFIID iid, void** object)
{
    if (iid != IID_IUnknown && iid != IID_IOleClientSite) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IOleClientSite*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ClientSite::AddRef()
{
    return ++m_references;
}

ULONG STDMETHODCALLTYPE ClientSite::Release()
{
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE ClientSite::SaveObject()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClientSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClientSite::GetContainer(IOleContainer** container)
{
    *container = static_cast<IOleContainer*>(m_document);
    m_document->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ClientSite::ShowObject()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ClientSite::OnShowWindow(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ClientSite::RequestNewObjectLayout()
{
    return E_NOTIMPL;
}

ClientSite* CreatePageSite(const std::wstring& address,
                           const std::map<std::wstring, IDispatch*>& windowObjects)
{
    // Each object starts with one reference, and its parent's property takes another. The Release
    // calls at the end therefore leave the chain alive only through the site.
    PageObject* location = PageObject::Create();
    location->SetTextProperty(L"href", address);
    PageObject* window = PageObject::Create();
    // This property is text only, so the window never holds a reference to itself.
    window->SetTextProperty(L"window", L"[object Window]");
    window->SetObjectProperty(L"location", location);
    for (const auto& [name, object] : windowObjects)
        window->SetObjectProperty(name, object);
    PageObject* document = PageObject::Create();
    document->SetObjectProperty(L"parentWindow", window);
    ClientSite* site = ClientSite::Create(document);
    document->Release();
    window->Release();
    location->Release();
    return site;
}

ParamBag* ParamBag::Create(const std::map<std::wstring, std::wstring>& params, bool listing)
{
    return new ParamBag(params, listing);
}

// The map's pairs are copied into a vector in sorted name order, which gives GetPropertyInfo
// stable indexes.
ParamBag::ParamBag(const std::map<std::wstring, std::wstring>& params, bool listing)
    : m_params(params.begin(), params.end()), m_listing(listing)
{
}

HRESULT STDMETHODCALLTYPE ParamBag::QueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IPropertyBag)
        *object = static_cast<IPropertyBag*>(this);
    else if (iid == IID_IPropertyBag2 && m_listing)
        *object = static_cast<IPropertyBag2*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ParamBag::AddRef()
{
    return ++m_references;
}

ULONG STDMETHODCALLTYPE ParamBag::Release()
{
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// As browsers match <param> names: without regard to letter case.
HRESULT STDMETHODCALLTYPE ParamBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
{
    for (const auto& [paramName, text] : m_params) {
        // With ignore-case set to TRUE, "Width" matches "width". The first match in sorted order
        // wins.
        if (::CompareStringOrdinal(paramName.c_str(), -1, name, -1, TRUE) != CSTR_EQUAL)
            continue;
        VARIANT stored;
        stored.vt = VT_BSTR;
        stored.bstrVal = ::SysAllocString(text.c_str());
        // The requested type is read before VariantInit wipes it. VT_EMPTY and VT_BSTR receive the
        // text; any other type is converted, so "16" requested as VT_I4 gives 16, and a failed
        // conversion returns its HRESULT.
        VARTYPE wanted = value->vt;
        ::VariantInit(value);
        HRESULT hr = wanted == VT_EMPTY || wanted == VT_BSTR
                         ? ::VariantCopy(value, &stored)
                         : ::VariantChangeType(value, &stored, 0, wanted);
        ::VariantClear(&stored);
        return hr;
    }
    // A name with no matching param leaves value untouched.
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ParamBag::Write(LPCOLESTR, VARIANT*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ParamBag::Read(ULONG, PROPBAG2*, IErrorLog*, VARIANT*, HRESULT*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ParamBag::Write(ULONG, PROPBAG2*, VARIANT*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ParamBag::CountProperties(ULONG* count)
{
    *count = static_cast<ULONG>(m_params.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ParamBag::GetPropertyInfo(ULONG first, ULONG count, PROPBAG2* properties,
                                                    ULONG* filled)
{
    *filled = 0;
    // Fills entries starting at index first until count entries are filled or the list ends. With
    // 3 params, first 1 and count 5, it fills two entries and sets filled to 2.
    for (ULONG index = first; index < m_params.size() && *filled < count; ++index, ++*filled) {
        PROPBAG2& property = properties[*filled];
        property = PROPBAG2{};
        property.dwType = PROPBAG2_TYPE_DATA;
        property.vt = VT_BSTR;
        const std::wstring& name = m_params[index].first;
        size_t bytes = (name.size() + 1) * sizeof(wchar_t);
        // Each name, including its terminating null, is copied into CoTaskMemAlloc memory, which
        // the caller frees.
        property.pstrName = static_cast<LPOLESTR>(::CoTaskMemAlloc(bytes));
        std::memcpy(property.pstrName, name.c_str(), bytes);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ParamBag::LoadObject(LPCOLESTR, DWORD, IUnknown*, IErrorLog*)
{
    return E_NOTIMPL;
}
