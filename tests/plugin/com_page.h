// The page side of a COM client harness: page objects reached through IDispatch (the document,
// its window and location, functions and event sinks), which answer named properties and record
// the calls they receive, and the client site a control is given.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleidl.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One argument of a recorded call: its type and its value as text, number or object.
struct RecordedArgument {
    VARTYPE type;
    std::wstring text;
    double number;
    std::shared_ptr<IDispatch> object; // retained while the record lives
};

struct RecordedCall {
    std::wstring name; // "" for a call of the object itself
    std::vector<RecordedArgument> args;
    DWORD threadId;
};

class PageObject final : public IDispatch, public IOleContainer {
public:
    // A new object with one reference, owned by the caller.
    static PageObject* Create();

    void SetTextProperty(const std::wstring& name, const std::wstring& value);
    void SetObjectProperty(const std::wstring& name, IDispatch* value);
    // Names of methods it answers; the calls are recorded. "" is the object itself.
    void AcceptCalls(const std::wstring& name);
    // Run after each recorded call: a test makes the object fail with an exception of its own.
    void RaiseAfterCalls(std::function<void()> raise) { m_raise = std::move(raise); }
    std::vector<RecordedCall> Calls() const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx* context, LPOLESTR name, ULONG* eaten,
                                               IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE EnumObjects(DWORD flags, IEnumUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE LockContainer(BOOL lock) override;

private:
    PageObject() = default;
    ~PageObject();

    DISPID IdOf(const std::wstring& name);

    std::atomic<ULONG> m_references{1};
    std::vector<std::wstring> m_names; // DISPID n names m_names[n - 1]
    std::map<std::wstring, VARIANT> m_properties;
    std::vector<std::wstring> m_methods;
    std::vector<RecordedCall> m_calls;
    std::function<void()> m_raise;
};

// A client site whose container is the given document.
class ClientSite final : public IOleClientSite {
public:
    static ClientSite* Create(PageObject* document);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SaveObject() override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
    HRESULT STDMETHODCALLTYPE ShowObject() override;
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL show) override;
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override;

private:
    explicit ClientSite(PageObject* document);
    ~ClientSite();

    std::atomic<ULONG> m_references{1};
    PageObject* m_document;
};

// A page at the given address: the document whose parentWindow has a "window", a location and
// the given objects (the page's functions) as properties.
ClientSite* CreatePageSite(const std::wstring& address,
                           const std::map<std::wstring, IDispatch*>& windowObjects = {});

// The <param> elements of the page's object element, as a browser hands them to a control's
// IPersistPropertyBag::Load. A listing bag also offers IPropertyBag2, through which the control
// can learn the names; a plain one answers only the names it is asked for.
class ParamBag final : public IPropertyBag, public IPropertyBag2 {
public:
    static ParamBag* Create(const std::map<std::wstring, std::wstring>& params, bool listing);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPropertyBag
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override;

    // IPropertyBag2
    HRESULT STDMETHODCALLTYPE Read(ULONG count, PROPBAG2* properties, IErrorLog* log, VARIANT* values,
                                   HRESULT* results) override;
    HRESULT STDMETHODCALLTYPE Write(ULONG count, PROPBAG2* properties, VARIANT* values) override;
    HRESULT STDMETHODCALLTYPE CountProperties(ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(ULONG first, ULONG count, PROPBAG2* properties,
                                              ULONG* filled) override;
    HRESULT STDMETHODCALLTYPE LoadObject(LPCOLESTR name, DWORD hint, IUnknown* object,
                                         IErrorLog* log) override;

private:
    ParamBag(const std::map<std::wstring, std::wstring>& params, bool listing);
    ~ParamBag() = default;

    std::atomic<ULONG> m_references{1};
    std::vector<std::pair<std::wstring, std::wstring>> m_params;
    bool m_listing;
};

// Runs the thread's messages until done() or the time-out; true when done() came true.
template <typename Done>
bool PumpMessagesUntil(Done done, DWORD timeoutMs)
{
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        ULONGLONG now = ::GetTickCount64();
        if (now >= end)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}
