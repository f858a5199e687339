/*
 * Wraps a page NPObject as a JSObject, forwarding each operation to the browser's function table
 * with the host's NPP. Each call first asks LiveInstance for an instance, which is null once the
 * host is shut down or the object released, so nothing reaches the browser for a dead instance.
 * Two local helpers convert the arguments into NPVariants and hold the browser's result, releasing
 * both when the call returns, including when it throws. The one NPObject reference is taken out
 * through an atomic exchange, so it is released at most once, on the main thread now or scheduled
 * there later.
 */
#include "plugin/kit/npapi/np_object_api.h"

#include "plugin/kit/npapi/np_variant.h"
#include "plugin/kit/npapi/npapi_browser_funcs.h"
#include "plugin/kit/npapi/npapi_browser_host.h"

#include <vector>

namespace FB {
namespace Npapi {

namespace {

// Releases the values the browser or ToNPVariant filled in.
class NPVariantArray {
public:
    // ToNPVariant fills each element, so each one may own browser memory or a retained object that
    // the destructor gives back.
    explicit NPVariantArray(const VariantList& values) : m_values(values.size())
    {
        for (size_t i = 0; i < values.size(); ++i)
            ToNPVariant(values[i], m_values[i]);
    }
    ~NPVariantArray()
    {
        // Runs on every path, also when the browser call failed and a script_error is thrown after
        // construction.
        for (NPVariant& value : m_values)
            BrowserFuncs().releasevariantvalue(&value);
    }
    NPVariantArray(const NPVariantArray&) = delete;
    NPVariantArray& operator=(const NPVariantArray&) = delete;

    const NPVariant* data() const { return m_values.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_values.size()); }

private:
    std::vector<NPVariant> m_values;
};

class NPResult {
public:
    // Starts as Void so that releasing it does nothing when the browser never filled it, as on a
    // failed call or with no live instance.
    NPResult() { m_value.type = NPVariantType_Void; }
    ~NPResult() { BrowserFuncs().releasevariantvalue(&m_value); }
    NPResult(const NPResult&) = delete;
    NPResult& operator=(const NPResult&) = delete;
    NPVariant* get() { return &m_value; }

private:
    NPVariant m_value;
};

void ReleaseOnMainThread(NPObject* object, const BrowserHostPtr& host)
{
    // Reached from Release, which may run on whatever thread drops the last reference to the
    // wrapper.
    if (IsBrowserMainThread()) {
        BrowserFuncs().releaseobject(object);
        return;
    }
    // Off the main thread the browser cannot be called; without a host the object stays retained.
    if (host)
        host->ScheduleOnMainThread([object]() { BrowserFuncs().releaseobject(object); });
}

} // namespace

NPObjectAPI::NPObjectAPI(const boost::shared_ptr<NpapiBrowserHost>& host, NPObject* object)
    : JSObject(host), m_object(object)
{
}

NPObjectAPI::~NPObjectAPI() { Release(); }

void NPObjectAPI::Release()
{
    // Whichever of the host's clean-up and the destructor runs first takes the pointer and
    // releases it; the other gets null and does nothing.
    if (NPObject* object = m_object.exchange(nullptr))
        ReleaseOnMainThread(object, GetHost());
}

bool NPObjectAPI::IsSameObject(const JSObject& other) const
{
    auto* wrapper = dynamic_cast<const NPObjectAPI*>(&other);
    // Two wrappers match when they hold the same NPObject pointer; released wrappers match
    // nothing, not even each other.
    return wrapper && wrapper->GetNPObject() && wrapper->GetNPObject() == GetNPObject();
}

NPP NPObjectAPI::LiveInstance() const
{
    // GetHost returns the base host; the cast relies on the constructor having received an
    // NpapiBrowserHost.
    auto host = boost::static_pointer_cast<NpapiBrowserHost>(GetHost());
    if (!host || !GetNPObject())
        return nullptr;
    return host->GetInstance();
}

bool NPObjectAPI::HasProperty(const std::string& name)
{
    NPP instance = LiveInstance();
    return instance &&
           BrowserFuncs().hasproperty(instance, GetNPObject(), GetStringIdentifier(name));
}

variant NPObjectAPI::GetProperty(const std::string& name)
{
    NPP instance = LiveInstance();
    NPResult result;
    // Both a missing instance and a false from getproperty become a script_error, for example
    // "Could not get property width".
    if (!instance ||
        !BrowserFuncs().getproperty(instance, GetNPObject(), GetStringIdentifier(name), result.get()))
        throw script_error("Could not get property " + name);
    return FromNPVariant(*result.get(),
                         boost::static_pointer_cast<NpapiBrowserHost>(GetHost()));
}

void NPObjectAPI::SetProperty(const std::string& name, const variant& value)
{
    NPP instance = LiveInstance();
    // A one-element array, so the converted value is released after setproperty, whether the call
    // succeeds or not.
    NPVariantArray values({value});
    if (!instance ||
        !BrowserFuncs().setproperty(instance, GetNPObject(), GetStringIdentifier(name), values.data()))
        throw script_error("Could not set property " + name);
}

variant NPObjectAPI::Invoke(const std::string& method, const VariantList& args)
{
    NPP instance = LiveInstance();
    if (!instance)
        throw script_error("The object is no longer available");
    NPVariantArray values(args);
    NPResult result;
    // An empty method name calls the object itself, as for a page function: Invoke("", {1}) calls
    // f(1).
    bool called = method.empty()
                      ? BrowserFuncs().invokeDefault(instance, GetNPObject(), values.data(),
                                                     values.size(), result.get())
                      : BrowserFuncs().invoke(instance, GetNPObject(), GetStringIdentifier(method),
                                              values.data(), values.size(), result.get());
    // For an empty name the message reads "Could not call the function".
    if (!called)
        throw script_error("Could not call " + (method.empty() ? std::string("the function") : method));
    return FromNPVariant(*result.get(),
                         boost::static_pointer_cast<NpapiBrowserHost>(GetHost()));
}

} // namespace Npapi
} // namespace FB
