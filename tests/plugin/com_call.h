// Calling a scripting object by name through IDispatchEx, as a page's script engine does.
#pragma once

#include <windows.h>
#include <dispex.h>

#include <string>
#include <vector>

// The arguments of one call, in the page's order.
class Arguments {
public:
    Arguments() = default;
    ~Arguments();
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    Arguments& Text(const std::wstring& text);
    Arguments& Int(int number);
    Arguments& Object(IDispatch* object);

    // COM's order: last to first.
    std::vector<VARIANT> Reversed() const;

private:
    std::vector<VARIANT> m_values;
};

// A VARIANT result that clears itself.
struct Result {
    Result() { ::VariantInit(&value); }
    ~Result() { ::VariantClear(&value); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    std::wstring Text() const;
    LONG Int() const;

    VARIANT value;
};

// GetDispID and InvokeEx with DISPATCH_METHOD; the exception's description goes to error.
HRESULT CallByName(IDispatchEx* object, const wchar_t* name, const Arguments& args, Result* result,
                   std::wstring* error = nullptr);
// Stores a value under a name, creating the member as a page's script does.
HRESULT PutByName(IDispatchEx* object, const wchar_t* name, const Arguments& value);
