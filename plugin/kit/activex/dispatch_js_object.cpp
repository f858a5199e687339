/*
 * Makes a page's IDispatch object usable as a kit JSObject. Each property or method access first
 * resolves the name to a DISPID with GetIDsOfNames. Call then packs the arguments into a
 * DISPPARAMS, invokes, and converts the result through the host, which wraps any page objects
 * returned. After Release empties m_object, names resolve to nothing and Call throws.
 */
#include "plugin/kit/activex/dispatch_js_object.h"

#include "plugin/kit/activex/activex_browser_host.h"
#include "plugin/kit/activex/com_variant.h"
#include "plugin/kit/scripting/utf_convert.h"

#include <vector>

namespace FB::ActiveX {

DispatchJSObject::DispatchJSObject(const BrowserHostPtr& host, IDispatch* object) : JSObject(host)
{
    // The wrapper takes its own reference, which m_object then holds.
    object->AddRef();
    m_object.reset(object);
}

bool DispatchJSObject::FindMember(const std::string& name, DISPID& id) const
{
    if (!m_object)
        return false;
    std::wstring wide = utf8_to_wstring(name);
    LPOLESTR names[] = {wide.data()};
    // Only S_OK counts as found; any other result means no such member.
    return m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) == S_OK;
}

bool DispatchJSObject::HasProperty(const std::string& name)
{
    DISPID id = DISPID_UNKNOWN;
    return FindMember(name, id);
}

variant DispatchJSObject::GetProperty(const std::string& name)
{
    DISPID id = DISPID_UNKNOWN;
    // A missing property reads as void rather than raising.
    if (!FindMember(name, id))
        return variant();
    return Call(id, DISPATCH_PROPERTYGET, {}, false);
}

void DispatchJSObject::SetProperty(const std::string& name, const variant& value)
{
    DISPID id = DISPID_UNKNOWN;
    if (!FindMember(name, id))
        throw script_error("No such property: " + name);
    Call(id, DISPATCH_PROPERTYPUT, {value}, true);
}

variant DispatchJSObject::Invoke(const std::string& method, const VariantList& args)
{
    DISPID id = DISPID_VALUE;
    // An empty method name keeps DISPID_VALUE, the object's default member, so Invoke("", args)
    // calls a function object itself.
    if (!method.empty() && !FindMember(method, id))
        throw script_error("No such method: " + method);
    return Call(id, DISPATCH_METHOD, args, false);
}

variant DispatchJSObject::Call(DISPID id, WORD flags, const VariantList& args, bool put)
{
    if (!m_object)
        throw script_error("The page object has been released");
    // COM takes the arguments last to first.
    std::vector<ScopedVariant> values(args.size());
    // reversed holds shallow copies; values owns the VARIANTs and clears them when Call returns or
    // throws. Example: args (a, b, c) give rgvarg [c, b, a].
    std::vector<VARIANT> reversed(args.size());
    for (size_t index = 0; index < args.size(); ++index) {
        if (FAILED(ToVariant(args[index], values[index].get())))
            throw script_error("An argument cannot be passed to the page");
        reversed[args.size() - 1 - index] = *values[index];
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (put) {
        // A property put must name its single argument DISPID_PROPERTYPUT.
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    ScopedVariant result;
    EXCEPINFO exception{};
    // EXCEPINFO strings the callee allocated are freed whether or not the call failed; the page's
    // own error text is not passed on.
    HRESULT hr = m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.get(),
                                  &exception, nullptr);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr))
        throw script_error("The page object's call failed");
    auto host = boost::static_pointer_cast<ActiveXBrowserHost>(GetHost());
    // With no host left, returned objects cannot be wrapped, so the result is dropped as void.
    if (!host)
        return variant();
    return FromVariant(*result, host);
}

bool DispatchJSObject::IsSameObject(const JSObject& other) const
{
    auto* page = dynamic_cast<const DispatchJSObject*>(&other);
    if (!page || !m_object || !page->m_object)
        return this == &other;
    // COM identity: two interface pointers belong to the same object only if their IUnknowns are
    // equal.
    win::com_ptr<IUnknown> mine;
    win::com_ptr<IUnknown> theirs;
    if (FAILED(m_object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(mine.put()))) ||
        FAILED(page->m_object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(theirs.put()))))
        return false;
    return mine.get() == theirs.get();
}

} // namespace FB::ActiveX
