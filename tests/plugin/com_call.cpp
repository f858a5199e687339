// The one place the test programs get IDispatchEx's id, which mingw's import libraries lack.
#include <initguid.h>

#include "tests/plugin/com_call.h"

// Clearing each VARIANT frees the BSTRs made by Text and gives back the references taken by
// Object.
Arguments::~Arguments()
{
    for (VARIANT& value : m_values)
        ::VariantClear(&value);
}

Arguments& Arguments::Text(const std::wstring& text)
{
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_BSTR;
    // Allocating by length keeps any null characters inside text in the BSTR.
    value.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    m_values.push_back(value);
    return *this;
}

Arguments& Arguments::Int(int number)
{
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    m_values.push_back(value);
    return *this;
}

Arguments& Arguments::Object(IDispatch* object)
{
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    // The reference added here is the one the destructor's VariantClear gives back, so the caller
    // keeps its own.
    object->AddRef();
    m_values.push_back(value);
    return *this;
}

std::vector<VARIANT> Arguments::Reversed() const
{
    // The copies share the BSTRs and object pointers that m_values still owns, so the Arguments
    // must outlive any use of the returned vector.
    return std::vector<VARIANT>(m_values.rbegin(), m_values.rend());
}

std::wstring Result::Text() const
{
    if (value.vt != VT_BSTR)
        return L"<not a text>";
    return std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal));
}

LONG Result::Int() const
{
    VARIANT number;
    ::VariantInit(&number);
    // Converts any numeric or text result, so a BSTR "42" gives 42; a result that cannot be
    // converted returns -999999.
    if (FAILED(::VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_I4)))
        return -999999;
    return number.lVal;
}

HRESULT CallByName(IDispatchEx* object, const wchar_t* name, const Arguments& args, Result* result,
                   std::wstring* error)
{
    BSTR member = ::SysAllocString(name);
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetDispID(member, fdexNameCaseSensitive, &id);
    ::SysFreeString(member);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> values = args.Reversed();
    // A call with no arguments passes a null array with a count of zero.
    DISPPARAMS params{values.empty() ? nullptr : values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    EXCEPINFO exception{};
    hr = object->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result ? &result->value : nullptr,
                          &exception, nullptr);
    // The exception's strings are freed whether or not a description was copied, since InvokeEx
    // may fill them on failure.
    if (error && exception.bstrDescription)
        *error = exception.bstrDescription;
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    return hr;
}

HRESULT PutByName(IDispatchEx* object, const wchar_t* name, const Arguments& value)
{
    BSTR member = ::SysAllocString(name);
    DISPID id = DISPID_UNKNOWN;
    // fdexNameEnsure creates the member when it does not exist yet, whereas CallByName fails on an
    // unknown name.
    HRESULT hr = object->GetDispID(member, fdexNameEnsure | fdexNameCaseSensitive, &id);
    ::SysFreeString(member);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> values = value.Reversed();
    DISPID putId = DISPID_PROPERTYPUT;
    // A property put carries one named argument, DISPID_PROPERTYPUT.
    DISPPARAMS params{values.data(), &putId, static_cast<UINT>(values.size()), 1};
    return object->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}
