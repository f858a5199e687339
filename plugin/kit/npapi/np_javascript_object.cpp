/*
 * Implements the NPClass callbacks that let page script use a wrapped JSAPI. The browser builds
 * each object through s_class, which calls Allocate, and Create then fills in the host and the
 * API. Each later callback first copies m_api, and where needed locks m_host, into locals, so a
 * reset by Invalidate does not change the call in progress. Each callback then does its work
 * inside Guarded, which turns a thrown exception into a page exception and a false return.
 * Invalidate drops both references, after which calls report no members or fail.
 */
#include "plugin/kit/npapi/np_javascript_object.h"

#include "plugin/kit/npapi/np_variant.h"
#include "plugin/kit/npapi/npapi_browser_funcs.h"

#include <exception>
#include <vector>

namespace FB {
namespace Npapi {

// The entries must follow NPClass's field order, because the browser calls through these pointers
// by position.
NPClass NPJavascriptObject::s_class = {
    NP_CLASS_STRUCT_VERSION,
    &NPJavascriptObject::Allocate,
    &NPJavascriptObject::Deallocate,
    &NPJavascriptObject::Invalidate,
    &NPJavascriptObject::HasMethod,
    &NPJavascriptObject::Invoke,
    &NPJavascriptObject::InvokeDefault,
    &NPJavascriptObject::HasProperty,
    &NPJavascriptObject::GetProperty,
    &NPJavascriptObject::SetProperty,
    &NPJavascriptObject::RemoveProperty,
    &NPJavascriptObject::Enumerate,
    &NPJavascriptObject::Construct,
};

namespace {

// Valid only for objects that Allocate made, since these are the objects the browser hands back to
// this class's callbacks.
NPJavascriptObject* Self(NPObject* object) { return static_cast<NPJavascriptObject*>(object); }

// Runs one call of the page; a failure becomes the page's exception.
template <typename Call>
bool Guarded(NPObject* object, Call call)
{
    try {
        // A true or false from call passes through unchanged; only a thrown exception sets the
        // page's exception, and then false is returned.
        return call();
    } catch (const std::exception& error) {
        BrowserFuncs().setexception(object, error.what());
    } catch (...) {
        // An exception that is not a std::exception gets a fixed message.
        BrowserFuncs().setexception(object, "Unknown error");
    }
    return false;
}

} // namespace

NPJavascriptObject* NPJavascriptObject::Create(const NpapiBrowserHostPtr& host, const JSAPIPtr& api)
{
    // Null once the host is shut down, so no object is created for a destroyed instance.
    NPP instance = host->GetInstance();
    if (!instance)
        return nullptr;
    // createobject allocates through s_class.allocate, which is Allocate below, so the cast
    // matches the type that was made; the new object starts with one reference.
    auto* object = static_cast<NPJavascriptObject*>(BrowserFuncs().createobject(instance, &s_class));
    if (!object)
        return nullptr;
    // Set after creation because Allocate receives only the NPP and the class, not the host or the
    // API.
    object->m_host = host;
    object->m_api = api;
    return object;
}

NPObject* NPJavascriptObject::Allocate(NPP, NPClass*) { return new NPJavascriptObject(); }

void NPJavascriptObject::Deallocate(NPObject* object) { delete Self(object); }

// Dropping the API here makes HasMethod and HasProperty false, makes Invoke throw, and makes the
// property calls return false, even while the browser still holds references.
void NPJavascriptObject::Invalidate(NPObject* object)
{
    Self(object)->m_api.reset();
    Self(object)->m_host.reset();
}

bool NPJavascriptObject::HasMethod(NPObject* object, NPIdentifier name)
{
    JSAPIPtr api = Self(object)->m_api;
    // With no API, no name counts as a method.
    return Guarded(object, [&] { return api && api->HasMethod(StringFromIdentifier(name)); });
}

bool NPJavascriptObject::Invoke(NPObject* object, NPIdentifier name, const NPVariant* args,
                                uint32_t argCount, NPVariant* result)
{
    JSAPIPtr api = Self(object)->m_api;
    // The host is held weakly; after shutdown the lock gives null, and page objects among the
    // arguments then arrive as null.
    NpapiBrowserHostPtr host = Self(object)->m_host.lock();
    return Guarded(object, [&] {
        if (!api)
            throw script_error("The plug-in is no longer available");
        // Arguments are converted before the call: a page call obj.add(1, "x") gives the name
        // "add" and a list of the integer 1 and the string "x".
        variant value = api->Invoke(StringFromIdentifier(name), FromNPVariants(args, argCount, host));
        // Strings go into browser memory and objects are retained, for the browser to release.
        ToNPVariant(value, *result);
        return true;
    });
}

// Calling the object itself as a function is refused.
bool NPJavascriptObject::InvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*)
{
    return false;
}

bool NPJavascriptObject::HasProperty(NPObject* object, NPIdentifier name)
{
    // Every name that is not a method is a property, so that the page can store its own, such as
    // a function under an event's name.
    JSAPIPtr api = Self(object)->m_api;
    return Guarded(object, [&] { return api && !api->HasMethod(StringFromIdentifier(name)); });
}

bool NPJavascriptObject::GetProperty(NPObject* object, NPIdentifier name, NPVariant* result)
{
    JSAPIPtr api = Self(object)->m_api;
    return Guarded(object, [&] {
        // Returning false without setting an exception tells the browser the read failed.
        if (!api)
            return false;
        ToNPVariant(api->GetProperty(StringFromIdentifier(name)), *result);
        return true;
    });
}

bool NPJavascriptObject::SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value)
{
    JSAPIPtr api = Self(object)->m_api;
    NpapiBrowserHostPtr host = Self(object)->m_host.lock();
    return Guarded(object, [&] {
        if (!api)
            return false;
        // FromNPVariant copies strings and retains objects, so the browser keeps ownership of
        // *value.
        api->SetProperty(StringFromIdentifier(name), FromNPVariant(*value, host));
        return true;
    });
}

bool NPJavascriptObject::RemoveProperty(NPObject* object, NPIdentifier name)
{
    JSAPIPtr api = Self(object)->m_api;
    return Guarded(object, [&] {
        if (!api)
            return false;
        api->RemoveProperty(StringFromIdentifier(name));
        return true;
    });
}

bool NPJavascriptObject::Enumerate(NPObject* object, NPIdentifier** names, uint32_t* count)
{
    JSAPIPtr api = Self(object)->m_api;
    return Guarded(object, [&] {
        if (!api)
            return false;
        std::vector<std::string> members = api->GetMemberNames();
        auto* identifiers = static_cast<NPIdentifier*>(
            BrowserFuncs().memalloc(static_cast<uint32_t>(sizeof(NPIdentifier) * members.size())));
        // A zero-byte allocation may return null; an empty list still succeeds with a count of 0,
        // but a null block for a non-empty list fails.
        if (!identifiers && !members.empty())
            return false;
        // The block comes from memalloc so that the browser can free it with its own allocator.
        for (size_t i = 0; i < members.size(); ++i)
            identifiers[i] = GetStringIdentifier(members[i]);
        *names = identifiers;
        *count = static_cast<uint32_t>(members.size());
        return true;
    });
}

// Using the object with new in script is refused.
bool NPJavascriptObject::Construct(NPObject*, const NPVariant*, uint32_t, NPVariant*)
{
    return false;
}

} // namespace Npapi
} // namespace FB
