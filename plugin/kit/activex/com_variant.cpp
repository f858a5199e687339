/*
 * Converts script values between COM VARIANTs and the kit's variant, in both directions.
 * FromVariant unwraps by-reference variants and widens numbers: narrow integers become int, and
 * 32- and 64-bit integers become long long. It has the host wrap page IDispatch objects, so they
 * come back as DispatchJSObjects. ToVariant turns those wrappers back into their IDispatch with a
 * new reference, and turns texts into BSTRs through ToBstr.
 */
#include "plugin/kit/activex/com_variant.h"

#include "plugin/kit/activex/activex_browser_host.h"
#include "plugin/kit/activex/dispatch_js_object.h"
#include "plugin/kit/scripting/utf_convert.h"

#include <limits>

namespace FB::ActiveX {
namespace {

HRESULT ToBstr(const std::wstring& text, VARIANT* out)
{
    // The BSTR is made by length, so embedded NULs survive.
    BSTR value = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // On allocation failure out is not written and the caller gets E_OUTOFMEMORY.
    if (!value)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = value;
    return S_OK;
}

} // namespace

variant FromVariant(const VARIANT& value, const boost::shared_ptr<ActiveXBrowserHost>& host)
{
    // A VT_BYREF|VT_VARIANT points at another VARIANT, and recursion unwraps each level. A null
    // reference keeps that type, matches no case below and throws.
    if (V_VT(&value) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&value))
        return FromVariant(*V_VARIANTREF(&value), host);
    switch (V_VT(&value)) {
    case VT_EMPTY:
        return variant();
    case VT_NULL:
        return variant(FBNull());
    case VT_BOOL:
        return variant(V_BOOL(&value) != VARIANT_FALSE);
    case VT_I1:
        return variant(static_cast<int>(V_I1(&value)));
    case VT_UI1:
        return variant(static_cast<int>(V_UI1(&value)));
    case VT_I2:
        return variant(static_cast<int>(V_I2(&value)));
    case VT_UI2:
        return variant(static_cast<int>(V_UI2(&value)));
    case VT_I4:
        return variant(static_cast<long long>(V_I4(&value)));
    case VT_UI4:
        return variant(static_cast<long long>(V_UI4(&value)));
    case VT_INT:
        return variant(static_cast<long long>(V_INT(&value)));
    case VT_UINT:
        return variant(static_cast<long long>(V_UINT(&value)));
    case VT_I8:
        return variant(static_cast<long long>(V_I8(&value)));
    case VT_UI8:
        // Values above the long long maximum, e.g. 2^63, become doubles, which may round.
        if (V_UI8(&value) > static_cast<ULONGLONG>(std::numeric_limits<long long>::max()))
            return variant(static_cast<double>(V_UI8(&value)));
        return variant(static_cast<long long>(V_UI8(&value)));
    case VT_R4:
        return variant(static_cast<double>(V_R4(&value)));
    case VT_R8:
        return variant(V_R8(&value));
    case VT_BSTR:
        // SysStringLen of a null BSTR is 0, so a null BSTR becomes an empty string.
        return variant(std::wstring(V_BSTR(&value) ? V_BSTR(&value) : L"", ::SysStringLen(V_BSTR(&value))));
    case VT_DISPATCH:
        if (!V_DISPATCH(&value))
            return variant(FBNull());
        return variant(host->WrapDispatch(V_DISPATCH(&value)));
    default:
        throw bad_variant_cast("VARIANT", "variant");
    }
}

// Clearing first frees any old content of out, such as a BSTR, before it is overwritten. A void
// variant then leaves out as VT_EMPTY.
HRESULT ToVariant(const variant& value, VARIANT* out)
{
    ::VariantClear(out);
    if (value.is_void())
        return S_OK;
    if (value.is_null()) {
        out->vt = VT_NULL;
        return S_OK;
    }
    if (value.is_bool()) {
        out->vt = VT_BOOL;
        out->boolVal = value.get_bool() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (value.is_integer()) {
        long long number = value.get_integer();
        // An integer outside LONG's range, e.g. 3000000000, goes out as VT_R8 3e9.
        if (number >= std::numeric_limits<LONG>::min() && number <= std::numeric_limits<LONG>::max()) {
            out->vt = VT_I4;
            out->lVal = static_cast<LONG>(number);
        } else {
            out->vt = VT_R8;
            out->dblVal = static_cast<double>(number);
        }
        return S_OK;
    }
    if (value.is_double()) {
        out->vt = VT_R8;
        out->dblVal = value.get_double();
        return S_OK;
    }
    if (value.is_string())
        return ToBstr(utf8_to_wstring(value.get_string()), out);
    if (value.is_wstring())
        return ToBstr(value.get_wstring(), out);
    // Only wrappers of page objects can go back to COM. Any other object, or a released wrapper,
    // becomes VT_NULL.
    auto object = boost::dynamic_pointer_cast<DispatchJSObject>(value.get_object());
    if (!object || !object->GetDispatch()) {
        out->vt = VT_NULL;
        return S_OK;
    }
    out->vt = VT_DISPATCH;
    out->pdispVal = object->GetDispatch();
    // The VARIANT holds its own reference, given up when the caller clears it.
    out->pdispVal->AddRef();
    return S_OK;
}

} // namespace FB::ActiveX
