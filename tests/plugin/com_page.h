// The page side of a COM client harness: page objects reached through IDispatch (the document,
// its window and location, functions and event sinks), which answer named properties and record
// the calls they receive, and the client site a control is given.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleidl.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

// One argument of a recorded call: its type and its value as text or number.
struct RecordedArgument {
    VARTYPE type;
    std::wstring text;
    double number;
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

// A page at the given address: the document whose parentWindow has a "window" and a location.
ClientSite* CreatePageSite(const std::wstring& address);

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
