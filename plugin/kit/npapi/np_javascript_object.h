// The NPObject the browser scripts: each call of the page becomes a call of the FB::JSAPI it
// wraps; a script_error becomes the page's exception.
#pragma once

#include "plugin/kit/scripting/jsapi.h"
#include "plugin/kit/npapi/npapi_browser_host.h"
#include "plugin/kit/npapi/npapi_types.h"

namespace FB {
namespace Npapi {

class NPJavascriptObject : public NPObject {
public:
    // A new object with one reference, owned by the caller.
    static NPJavascriptObject* Create(const NpapiBrowserHostPtr& host, const JSAPIPtr& api);

private:
    static NPClass s_class;

    static NPObject* Allocate(NPP npp, NPClass* aClass);
    static void Deallocate(NPObject* object);
    static void Invalidate(NPObject* object);
    static bool HasMethod(NPObject* object, NPIdentifier name);
    static bool Invoke(NPObject* object, NPIdentifier name, const NPVariant* args,
                       uint32_t argCount, NPVariant* result);
    static bool InvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount,
                              NPVariant* result);
    static bool HasProperty(NPObject* object, NPIdentifier name);
    static bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
    static bool SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);
    static bool RemoveProperty(NPObject* object, NPIdentifier name);
    static bool Enumerate(NPObject* object, NPIdentifier** names, uint32_t* count);
    static bool Construct(NPObject* object, const NPVariant* args, uint32_t argCount,
                          NPVariant* result);

    NpapiBrowserHostWeakPtr m_host;
    JSAPIPtr m_api;
};

} // namespace Npapi
} // namespace FB
