// A small NPAPI browser for the plug-in's tests: it loads the real plug-in library, gives it the
// browser's function table, creates instances with real windows and a page window whose location
// it sets, scripts the plug-in's objects and runs the plug-in's async calls on its own (main)
// thread when pumped; the calls of a destroyed instance are dropped.
#pragma once

#include "plugin/kit/npapi/npapi_types.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace browser {

struct Void {
    bool operator==(const Void&) const { return true; }
};
// A script value on the page's side.
using Value = std::variant<Void, std::nullptr_t, bool, int32_t, double, std::string, NPObject*>;

// A page function: records each call with its arguments and the thread it ran on.
struct PageFunction : NPObject {
    struct Call {
        std::vector<Value> args;
        DWORD threadId;
    };
    std::vector<Call> calls;
    // Run after each recorded call: a test makes the function fail with an exception of its own.
    std::function<void()> raise;

    static PageFunction* Create();
};

class Browser;

// One page element of the plug-in's MIME type.
class Instance {
public:
    Instance(Browser& browser, const std::string& mimeType,
             const std::map<std::string, std::string>& params, const std::string& pageUrl);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    NPError newResult() const { return m_newResult; }
    NPP npp() { return &m_npp; }
    HWND window() const { return m_window; }

    // The plug-in's scriptable object, retained by this instance.
    NPObject* Scriptable();
    // Calls a method; false when the plug-in raised an error (Browser::LastException says which).
    bool Invoke(const std::string& method, const std::vector<Value>& args, Value* result = nullptr);
    bool SetProperty(const std::string& name, const Value& value);
    bool HasMethod(const std::string& name);

    // The page's window: whether it has its "window" property, and the location's address.
    void SetWindowHasSelf(bool hasSelf);
    void SetPageUrl(const std::string& url);
    // A property of the page's window, such as a page function.
    void SetWindowProperty(const std::string& name, const Value& value);
    // Without a window object the browser refuses NPNVWindowNPObject.
    void SetWindowAvailable(bool available) { m_windowAvailable = available; }

    int16_t SendEvent(UINT message, WPARAM wParam, LPARAM lParam);
    // The messages the window's own procedure received.
    int WindowProcMessages(UINT message) const;

    // Releases this instance's references, calls NPP_Destroy and drops its queued async calls.
    void Destroy();

    NPObject* PageWindowObject();
    bool windowAvailable() const { return m_windowAvailable; }
    bool windowlessRequested() const { return m_windowlessRequested; }
    void RecordWindowlessRequest() { m_windowlessRequested = true; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Browser& m_browser;
    NPP_t m_npp{};
    HWND m_window = nullptr;
    NPWindow m_npWindow{};
    NPError m_newResult = NPERR_GENERIC_ERROR;
    NPObject* m_scriptable = nullptr;
    NPObject* m_pageWindow = nullptr;
    NPObject* m_location = nullptr;
    bool m_windowAvailable = true;
    bool m_windowlessRequested = false;
    bool m_destroyed = false;
    std::map<UINT, int> m_windowProcMessages;
};

class Browser {
public:
    // Loads the library and calls NP_GetEntryPoints and NP_Initialize.
    explicit Browser(const std::wstring& libraryPath);
    // NP_Shutdown; the library stays loaded, as the engine it loaded may still run.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool loaded() const { return m_library != nullptr; }
    NPError initializeResult() const { return m_initializeResult; }
    const NPPluginFuncs& pluginFuncs() const { return m_pluginFuncs; }
    NPNetscapeFuncs& browserFuncs() { return m_browserFuncs; }
    HMODULE library() const { return m_library; }

    // Runs the plug-in's queued async calls on this thread until done() or the time is up.
    void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void PumpFor(std::chrono::milliseconds duration);
    // Runs the async calls queued so far, once.
    void RunQueuedCalls();

    static std::string LastException();
    static DWORD MainThreadId();

private:
    HMODULE m_library = nullptr;
    NPPluginFuncs m_pluginFuncs{};
    NPNetscapeFuncs m_browserFuncs{};
    NPError m_initializeResult = NPERR_GENERIC_ERROR;
};

// NPVariant helpers on the browser's side.
void ToNPVariant(const Value& value, NPVariant& out);
Value FromNPVariant(const NPVariant& value);

} // namespace browser
