/*
 * An in-process NPAPI host: it loads the plug-in library, hands it a table of browser functions
 * built here, and drives each page element through NPP_New, NPP_SetWindow, scripting and
 * NPP_Destroy. Identifiers are interned in global maps, and the object calls forward to the hooks
 * of each object's NPClass. Async calls from any thread go into one global queue, which only runs
 * when a Browser pumps it on the pumping thread. Each Instance owns two property bags, the page
 * window and its location, that the plug-in reaches through NPN_GetValue. A Browser must be built
 * before any Instance, and Destroy drops the instance's queued calls.
 */
#include "tests/plugin/npapi_browser.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace browser {

namespace {

// ---- identifiers ----
struct Identifier {
    // Tells the two kinds apart: a string identifier keeps number 0, and an integer identifier
    // keeps an empty name.
    bool isString;
    std::string name;
    int32_t number;
};

// One lock for both maps, so a name asked for from any thread yields one object.
std::mutex g_identifiersMutex;
// Identifiers are interned and never freed, so each NPIdentifier stays valid and equal names give
// equal pointers.
std::map<std::string, Identifier*> g_stringIdentifiers;
std::map<int32_t, Identifier*> g_intIdentifiers;

NPIdentifier GetStringIdentifier(const NPUTF8* name)
{
    std::lock_guard<std::mutex> lock(g_identifiersMutex);
    // operator[] inserts a null entry for a new name, and the reference lets the new object be
    // stored in that entry.
    Identifier*& identifier = g_stringIdentifiers[name];
    if (!identifier)
        identifier = new Identifier{true, name, 0};
    return identifier;
}

// A count of zero or less fills nothing.
void GetStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* identifiers)
{
    for (int32_t i = 0; i < count; ++i)
        identifiers[i] = GetStringIdentifier(names[i]);
}

NPIdentifier GetIntIdentifier(int32_t number)
{
    std::lock_guard<std::mutex> lock(g_identifiersMutex);
    Identifier*& identifier = g_intIdentifiers[number];
    if (!identifier)
        identifier = new Identifier{false, "", number};
    return identifier;
}

// The pointer is cast without a check, so it must have come from one of the two Get functions
// here.
bool IdentifierIsString(NPIdentifier identifier)
{
    return static_cast<Identifier*>(identifier)->isString;
}

// Integer identifiers give null. String identifiers give a malloc'd copy that the plug-in frees
// through MemFree.
NPUTF8* Utf8FromIdentifier(NPIdentifier identifier)
{
    auto* known = static_cast<Identifier*>(identifier);
    if (!known->isString)
        return nullptr;
    // The extra byte copies the terminating zero too.
    auto* copy = static_cast<NPUTF8*>(std::malloc(known->name.size() + 1));
    std::memcpy(copy, known->name.c_str(), known->name.size() + 1);
    return copy;
}

int32_t IntFromIdentifier(NPIdentifier identifier)
{
    return static_cast<Identifier*>(identifier)->number;
}

// An integer identifier gives the empty name, so a bag looks it up under "".
std::string NameOf(NPIdentifier identifier) { return static_cast<Identifier*>(identifier)->name; }

// ---- memory and objects ----
void* MemAlloc(uint32_t size) { return std::malloc(size); }
// Every buffer handed across here comes from malloc (MemAlloc, Utf8FromIdentifier, ToNPVariant),
// so either side can free it with free.
void MemFree(void* pointer) { std::free(pointer); }

// The class's allocate hook builds the object if it has one (both classes here use new), otherwise
// a bare NPObject is malloc'd. Either way the object starts with one reference.
NPObject* CreateObject(NPP npp, NPClass* objectClass)
{
    NPObject* object = objectClass->allocate ? objectClass->allocate(npp, objectClass)
                                             : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
    object->_class = objectClass;
    object->referenceCount = 1;
    return object;
}

NPObject* RetainObject(NPObject* object)
{
    if (object)
        ++object->referenceCount;
    return object;
}

// Tolerates null. When the count reaches zero, the object goes to the class's deallocate hook, or
// to free if the class has none.
void ReleaseObject(NPObject* object)
{
    if (!object || --object->referenceCount != 0)
        return;
    if (object->_class->deallocate)
        object->_class->deallocate(object);
    else
        std::free(object);
}

// Afterwards the variant is Void, so a second release of it does nothing.
void ReleaseVariantValue(NPVariant* variant)
{
    if (variant->type == NPVariantType_String)
        std::free(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    else if (variant->type == NPVariantType_Object)
        ReleaseObject(variant->value.objectValue);
    variant->type = NPVariantType_Void;
}

// Results start Void, so a call that fails leaves nothing to release.
void ClearResult(NPVariant* result) { result->type = NPVariantType_Void; }

// Fails when the class has no invoke hook, as do the other forwarders below.
bool Invoke(NPP, NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result)
{
    ClearResult(result);
    return object->_class->invoke && object->_class->invoke(object, name, args, count, result);
}

bool InvokeDefault(NPP, NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result)
{
    ClearResult(result);
    return object->_class->invokeDefault &&
           object->_class->invokeDefault(object, args, count, result);
}

// Script evaluation is not offered, and neither is construction below.
bool Evaluate(NPP, NPObject*, NPString*, NPVariant*) { return false; }

bool GetProperty(NPP, NPObject* object, NPIdentifier name, NPVariant* result)
{
    ClearResult(result);
    return object->_class->getProperty && object->_class->getProperty(object, name, result);
}

bool SetProperty(NPP, NPObject* object, NPIdentifier name, const NPVariant* value)
{
    return object->_class->setProperty && object->_class->setProperty(object, name, value);
}

bool RemoveProperty(NPP, NPObject* object, NPIdentifier name)
{
    return object->_class->removeProperty && object->_class->removeProperty(object, name);
}

bool HasProperty(NPP, NPObject* object, NPIdentifier name)
{
    return object->_class->hasProperty && object->_class->hasProperty(object, name);
}

bool HasMethod(NPP, NPObject* object, NPIdentifier name)
{
    return object->_class->hasMethod && object->_class->hasMethod(object, name);
}

// Keeps only the latest message, whatever object raised it; Browser::LastException reads it. A
// null message is stored as empty.
std::mutex g_exceptionMutex;
std::string g_lastException;

void SetException(NPObject*, const NPUTF8* message)
{
    std::lock_guard<std::mutex> lock(g_exceptionMutex);
    g_lastException = message ? message : "";
}

bool Enumerate(NPP, NPObject* object, NPIdentifier** names, uint32_t* count)
{
    return object->_class->enumerate && object->_class->enumerate(object, names, count);
}

bool Construct(NPP, NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

// ---- async calls ----
struct AsyncCall {
    NPP npp;
    void (*call)(void*);
    void* data;
};
std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
std::deque<AsyncCall> g_queue;
// Written by each Browser constructor and read through Browser::MainThreadId.
DWORD g_mainThreadId;

// Callable from any thread. It only queues: the call runs later, inside PumpUntil, on the thread
// that pumps. The notify comes after the lock is dropped and wakes the wait in PumpUntil.
void PluginThreadAsyncCall(NPP npp, void (*call)(void*), void* data)
{
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue.push_back({npp, call, data});
    }
    g_queueChanged.notify_all();
}

// As browsers do, the calls of a destroyed instance are forgotten, never run.
void DropAsyncCalls(NPP npp)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                 [npp](const AsyncCall& queued) { return queued.npp == npp; }),
                  g_queue.end());
}

// ---- values of the instance ----
NPError GetValue(NPP npp, NPNVariable variable, void* value)
{
    // Only NPNVWindowNPObject is answered, and only while the test leaves the window available.
    // The object is retained, so the plug-in owns a reference it must release.
    auto* instance = npp ? static_cast<Instance*>(npp->ndata) : nullptr;
    if (!instance || variable != NPNVWindowNPObject || !instance->windowAvailable())
        return NPERR_GENERIC_ERROR;
    *static_cast<NPObject**>(value) = RetainObject(instance->PageWindowObject());
    return NPERR_NO_ERROR;
}

NPError SetValue(NPP npp, NPPVariable variable, void* value)
{
    auto* instance = npp ? static_cast<Instance*>(npp->ndata) : nullptr;
    // Only a null value for NPPVpluginWindowBool is recorded, as a windowless request. Every
    // variable gets success.
    if (instance && variable == NPPVpluginWindowBool && value == nullptr)
        instance->RecordWindowlessRequest();
    return NPERR_NO_ERROR;
}

// ---- page objects ----
// A bag of properties; "window" names the object itself when it is the page's window.
struct PropertyBag : NPObject {
    // A bag holds one reference to each object value. Set releases it on replacement and
    // Deallocate releases what is left.
    std::map<std::string, Value> properties;
    // "window" is answered with the bag itself rather than stored, so the page window holds no
    // reference to itself.
    bool hasSelf = false;

    static NPClass s_class;
    // Allocated with new to match the delete in Deallocate.
    static NPObject* Allocate(NPP, NPClass*) { return new PropertyBag(); }
    static void Deallocate(NPObject* object)
    {
        auto* bag = static_cast<PropertyBag*>(object);
        for (auto& property : bag->properties) {
            if (auto* held = std::get_if<NPObject*>(&property.second))
                ReleaseObject(*held);
        }
        delete bag;
    }
    static bool HasPropertyOf(NPObject* object, NPIdentifier name)
    {
        auto* bag = static_cast<PropertyBag*>(object);
        // For "window", HasPropertyOf answers hasSelf alone, while GetPropertyOf below falls back
        // to the stored map when hasSelf is false.
        if (NameOf(name) == "window")
            return bag->hasSelf;
        return bag->properties.count(NameOf(name)) != 0;
    }
    static bool GetPropertyOf(NPObject* object, NPIdentifier name, NPVariant* result)
    {
        auto* bag = static_cast<PropertyBag*>(object);
        if (NameOf(name) == "window" && bag->hasSelf) {
            // ToNPVariant retains the bag, which the caller's release of the result balances.
            ToNPVariant(Value(static_cast<NPObject*>(bag)), *result);
            return true;
        }
        auto found = bag->properties.find(NameOf(name));
        if (found == bag->properties.end())
            return false;
        ToNPVariant(found->second, *result);
        return true;
    }
    static bool SetPropertyOf(NPObject* object, NPIdentifier name, const NPVariant* value)
    {
        // FromNPVariant takes no reference, so Set takes the bag's own.
        static_cast<PropertyBag*>(object)->Set(NameOf(name), FromNPVariant(*value));
        return true;
    }

    // Releases any object held under the name, stores the value, then retains a new object. For
    // example, the location bag starts at one reference and reaches two once the window bag holds
    // it.
    void Set(const std::string& name, const Value& value)
    {
        // For a new name, operator[] makes a Void entry, so nothing is released.
        if (auto* held = std::get_if<NPObject*>(&properties[name]))
            ReleaseObject(*held);
        properties[name] = value;
        if (auto* added = std::get_if<NPObject*>(&properties[name]))
            RetainObject(*added);
    }
};

// Fills allocate, deallocate and the three property hooks; invoke, hasMethod and the rest are
// null, so calling methods on a bag fails.
NPClass PropertyBag::s_class = {
    NP_CLASS_STRUCT_VERSION, &PropertyBag::Allocate, &PropertyBag::Deallocate, nullptr, nullptr,
    nullptr, nullptr, &PropertyBag::HasPropertyOf, &PropertyBag::GetPropertyOf,
    &PropertyBag::SetPropertyOf, nullptr, nullptr, nullptr,
};

// Bags belong to no instance, hence the null NPP.
PropertyBag* NewPropertyBag() { return static_cast<PropertyBag*>(CreateObject(nullptr, &PropertyBag::s_class)); }

NPObject* AllocateFunction(NPP, NPClass*) { return new PageFunction(); }
void DeallocateFunction(NPObject* object) { delete static_cast<PageFunction*>(object); }
// Records the converted arguments with the calling thread, so a test can check which thread the
// plug-in called from. Recorded object pointers hold no reference.
bool CallFunction(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result)
{
    PageFunction::Call call{{}, ::GetCurrentThreadId()};
    for (uint32_t i = 0; i < count; ++i)
        call.args.push_back(FromNPVariant(args[i]));
    auto* function = static_cast<PageFunction*>(object);
    function->calls.push_back(call);
    ClearResult(result);
    // Runs after the call is recorded, so a call that raises is still counted. The return is true
    // either way.
    if (function->raise)
        function->raise();
    return true;
}

// Only invokeDefault is set: page functions are called as values, not as named methods.
NPClass g_functionClass = {
    NP_CLASS_STRUCT_VERSION, &AllocateFunction, &DeallocateFunction, nullptr, nullptr, nullptr,
    &CallFunction, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Registered by the Browser constructor and used for each instance's window.
const wchar_t kWindowClass[] = L"NpapiTestPageWindow";

} // namespace

PageFunction* PageFunction::Create()
{
    return static_cast<PageFunction*>(CreateObject(nullptr, &g_functionClass));
}

// The caller must release the result with ReleaseVariantValue. Strings become a malloc'd,
// zero-terminated copy, and objects gain a reference.
void ToNPVariant(const Value& value, NPVariant& out)
{
    if (std::holds_alternative<Void>(value)) {
        out.type = NPVariantType_Void;
    } else if (std::holds_alternative<std::nullptr_t>(value)) {
        out.type = NPVariantType_Null;
    } else if (auto* flag = std::get_if<bool>(&value)) {
        out.type = NPVariantType_Bool;
        out.value.boolValue = *flag;
    } else if (auto* number = std::get_if<int32_t>(&value)) {
        out.type = NPVariantType_Int32;
        out.value.intValue = *number;
    } else if (auto* real = std::get_if<double>(&value)) {
        out.type = NPVariantType_Double;
        out.value.doubleValue = *real;
    } else if (auto* text = std::get_if<std::string>(&value)) {
        auto* copy = static_cast<NPUTF8*>(std::malloc(text->size() + 1));
        std::memcpy(copy, text->data(), text->size());
        copy[text->size()] = 0;
        out.type = NPVariantType_String;
        out.value.stringValue.UTF8Characters = copy;
        out.value.stringValue.UTF8Length = static_cast<uint32_t>(text->size());
    } else {
        out.type = NPVariantType_Object;
        out.value.objectValue = RetainObject(std::get<NPObject*>(value));
    }
}

// Strings are copied by their length, not up to a terminator. Objects are returned without a
// reference, and any other type becomes Void.
Value FromNPVariant(const NPVariant& value)
{
    switch (value.type) {
    case NPVariantType_Null: return nullptr;
    case NPVariantType_Bool: return value.value.boolValue;
    case NPVariantType_Int32: return value.value.intValue;
    case NPVariantType_Double: return value.value.doubleValue;
    case NPVariantType_String:
        return std::string(value.value.stringValue.UTF8Characters, value.value.stringValue.UTF8Length);
    case NPVariantType_Object: return value.value.objectValue;
    default: return Void();
    }
}

// ---- Browser ----
Browser::Browser(const std::wstring& libraryPath)
{
    g_mainThreadId = ::GetCurrentThreadId();
    // The class uses DefWindowProcW; each Instance swaps in its own procedure after creating its
    // window. A failure to register again on a second Browser is ignored.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);

    m_library = ::LoadLibraryW(libraryPath.c_str());
    // On any early return, loaded() or initializeResult() shows the failure, and NP_Initialize is
    // never called.
    if (!m_library)
        return;
    auto getEntryPoints = reinterpret_cast<NPError(WINAPI*)(NPPluginFuncs*)>(
        reinterpret_cast<void*>(::GetProcAddress(m_library, "NP_GetEntryPoints")));
    auto initialize = reinterpret_cast<NPError(WINAPI*)(NPNetscapeFuncs*)>(
        reinterpret_cast<void*>(::GetProcAddress(m_library, "NP_Initialize")));
    if (!getEntryPoints || !initialize)
        return;
    // The size is set first so the plug-in knows how much of the table it may fill.
    m_pluginFuncs.size = sizeof(m_pluginFuncs);
    if (getEntryPoints(&m_pluginFuncs) != NPERR_NO_ERROR)
        return;

    NPNetscapeFuncs& funcs = m_browserFuncs;
    funcs.size = sizeof(funcs);
    funcs.version = 27;
    funcs.memalloc = &MemAlloc;
    funcs.memfree = &MemFree;
    funcs.getvalue = &GetValue;
    funcs.setvalue = &SetValue;
    funcs.getstringidentifier = &GetStringIdentifier;
    funcs.getstringidentifiers = &GetStringIdentifiers;
    funcs.getintidentifier = &GetIntIdentifier;
    funcs.identifierisstring = &IdentifierIsString;
    funcs.utf8fromidentifier = &Utf8FromIdentifier;
    funcs.intfromidentifier = &IntFromIdentifier;
    funcs.createobject = &CreateObject;
    funcs.retainobject = &RetainObject;
    funcs.releaseobject = &ReleaseObject;
    funcs.invoke = &Invoke;
    funcs.invokeDefault = &InvokeDefault;
    funcs.evaluate = &Evaluate;
    funcs.getproperty = &GetProperty;
    funcs.setproperty = &SetProperty;
    funcs.removeproperty = &RemoveProperty;
    funcs.hasproperty = &HasProperty;
    funcs.hasmethod = &HasMethod;
    funcs.releasevariantvalue = &ReleaseVariantValue;
    funcs.setexception = &SetException;
    funcs.enumerate = &Enumerate;
    funcs.pluginthreadasynccall = &PluginThreadAsyncCall;
    funcs.construct = &Construct;
    // NP_Initialize runs only after the entry points were obtained; its result is kept for tests.
    m_initializeResult = initialize(&funcs);
}

Browser::~Browser()
{
    // Skips NP_Shutdown when no library was loaded, but still calls it when initialisation failed.
    if (!m_library)
        return;
    auto shutdown = reinterpret_cast<NPError(WINAPI*)()>(
        reinterpret_cast<void*>(::GetProcAddress(m_library, "NP_Shutdown")));
    if (shutdown)
        shutdown();
}

// Each round runs the queued calls, dispatches window messages, then checks done and the deadline.
// It then waits up to 10 ms for another queued call.
void Browser::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::deque<AsyncCall> calls;
        {
            std::unique_lock<std::mutex> lock(g_queueMutex);
            // The queue is swapped out under the lock and run without it, so calls queued while
            // running go to the next round.
            calls.swap(g_queue);
        }
        for (const AsyncCall& call : calls)
            call.call(call.data);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // done is checked only after the calls and messages of the round, so calls already queued
        // run even when done is true at once.
        if (done && done())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::unique_lock<std::mutex> lock(g_queueMutex);
        // Wakes early on a queued call, but window messages are only dispatched once per round.
        g_queueChanged.wait_for(lock, std::chrono::milliseconds(10), [] { return !g_queue.empty(); });
    }
}

// With no done test, only the deadline ends the pumping.
void Browser::PumpFor(std::chrono::milliseconds duration) { PumpUntil(nullptr, duration); }

// done is true and the limit is zero, so exactly one round runs.
void Browser::RunQueuedCalls() { PumpUntil([] { return true; }, std::chrono::milliseconds(0)); }

std::string Browser::LastException()
{
    std::lock_guard<std::mutex> lock(g_exceptionMutex);
    return g_lastException;
}

DWORD Browser::MainThreadId() { return g_mainThreadId; }

// ---- Instance ----
Instance::Instance(Browser& browser, const std::string& mimeType,
                   const std::map<std::string, std::string>& params, const std::string& pageUrl)
    : m_browser(browser)
{
    // ndata is how GetValue and SetValue find this Instance from the plug-in's NPP.
    m_npp.ndata = this;
    // Each bag starts with the reference this Instance keeps and releases in its destructor.
    PropertyBag* location = NewPropertyBag();
    location->Set("href", pageUrl);
    PropertyBag* pageWindow = NewPropertyBag();
    pageWindow->hasSelf = true;
    pageWindow->Set("location", static_cast<NPObject*>(location));
    m_location = location;
    m_pageWindow = pageWindow;

    // The window exists before NPP_New; its 320 by 200 size is repeated in m_npWindow.
    m_window = ::CreateWindowExW(0, kWindowClass, L"page", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Instance::WindowProc));

    // The strings are copied into vectors first and pointed into only once the vectors are
    // complete, so no reallocation moves them while NPP_New reads argn and argv.
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (const auto& param : params) {
        names.push_back(param.first);
        values.push_back(param.second);
    }
    std::vector<char*> argn;
    std::vector<char*> argv;
    for (size_t i = 0; i < names.size(); ++i) {
        argn.push_back(names[i].data());
        argv.push_back(values[i].data());
    }
    // A mutable copy, since newp takes a non-const char pointer.
    std::string type = mimeType;
    m_newResult = m_browser.pluginFuncs().newp(type.data(), &m_npp, 1,
                                               static_cast<int16_t>(argn.size()), argn.data(),
                                               argv.data(), nullptr);
    // If NPP_New fails, no window is set and Destroy later skips NPP_Destroy.
    if (m_newResult != NPERR_NO_ERROR)
        return;
    m_npWindow.window = m_window;
    m_npWindow.width = 320;
    m_npWindow.height = 200;
    m_npWindow.type = NPWindowTypeWindow;
    m_browser.pluginFuncs().setwindow(&m_npp, &m_npWindow);
}

Instance::~Instance()
{
    // NPP_Destroy runs while the page bags still hold their references.
    Destroy();
    ReleaseObject(m_pageWindow);
    ReleaseObject(m_location);
    ::DestroyWindow(m_window);
}

LRESULT CALLBACK Instance::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before the user data is set.
    auto* instance = reinterpret_cast<Instance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (instance)
        ++instance->m_windowProcMessages[message];
    return ::DefWindowProcW(window, message, wParam, lParam);
}

int Instance::WindowProcMessages(UINT message) const
{
    auto found = m_windowProcMessages.find(message);
    return found == m_windowProcMessages.end() ? 0 : found->second;
}

NPObject* Instance::PageWindowObject() { return m_pageWindow; }

void Instance::SetWindowHasSelf(bool hasSelf) { static_cast<PropertyBag*>(m_pageWindow)->hasSelf = hasSelf; }

void Instance::SetPageUrl(const std::string& url) { static_cast<PropertyBag*>(m_location)->Set("href", url); }

void Instance::SetWindowProperty(const std::string& name, const Value& value)
{
    static_cast<PropertyBag*>(m_pageWindow)->Set(name, value);
}

NPObject* Instance::Scriptable()
{
    // The scriptable object is fetched once and its reference held until Destroy. After Destroy it
    // is null.
    if (!m_scriptable && !m_destroyed)
        m_browser.pluginFuncs().getvalue(&m_npp, NPPVpluginScriptableNPObject, &m_scriptable);
    return m_scriptable;
}

bool Instance::HasMethod(const std::string& name)
{
    NPObject* object = Scriptable();
    // Qualified with browser:: to reach the forwarder, not this member.
    return object && browser::HasMethod(&m_npp, object, GetStringIdentifier(name.c_str()));
}

bool Instance::Invoke(const std::string& method, const std::vector<Value>& args, Value* result)
{
    NPObject* object = Scriptable();
    // A method the plug-in does not report is refused without invoking it.
    if (!object || !HasMethod(method))
        return false;
    std::vector<NPVariant> values(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        ToNPVariant(args[i], values[i]);
    NPVariant answer;
    bool called = browser::Invoke(&m_npp, object, GetStringIdentifier(method.c_str()), values.data(),
                                  static_cast<uint32_t>(values.size()), &answer);
    // Releases the converted arguments: copied strings are freed and the extra object references
    // dropped.
    for (NPVariant& value : values)
        ReleaseVariantValue(&value);
    // Converted before the answer is released, so an object in *result holds no reference of its
    // own.
    if (called && result)
        *result = FromNPVariant(answer);
    if (called)
        ReleaseVariantValue(&answer);
    return called;
}

bool Instance::SetProperty(const std::string& name, const Value& value)
{
    NPObject* object = Scriptable();
    // A property the plug-in does not report is refused without setting it.
    if (!object || !browser::HasProperty(&m_npp, object, GetStringIdentifier(name.c_str())))
        return false;
    NPVariant variant;
    ToNPVariant(value, variant);
    bool set = browser::SetProperty(&m_npp, object, GetStringIdentifier(name.c_str()), &variant);
    ReleaseVariantValue(&variant);
    return set;
}

int16_t Instance::SendEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message is narrowed to 16 bits; the return is the plug-in's handled flag.
    NPEvent event{static_cast<uint16_t>(message), wParam, static_cast<uintptr_t>(lParam)};
    return m_browser.pluginFuncs().event(&m_npp, &event);
}

void Instance::Destroy()
{
    // Runs at most once, and not at all when NPP_New failed.
    if (m_destroyed || m_newResult != NPERR_NO_ERROR)
        return;
    m_destroyed = true;
    // The scriptable reference is released before NPP_Destroy.
    ReleaseObject(m_scriptable);
    m_scriptable = nullptr;
    NPSavedData* saved = nullptr;
    m_browser.pluginFuncs().destroy(&m_npp, &saved);
    // Dropped after NPP_Destroy, so calls queued during destruction are dropped as well.
    DropAsyncCalls(&m_npp);
}

} // namespace browser
