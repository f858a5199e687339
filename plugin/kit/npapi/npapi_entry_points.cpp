// The library's NPAPI exports and the plug-in functions the browser calls through the table that
// NP_GetEntryPoints fills.
#include "plugin/kit/core/factory_base.h"
#include "plugin/kit/npapi/npapi_browser_funcs.h"
#include "plugin/kit/npapi/npapi_plugin.h"
#include "plugin/kit/npapi/npapi_types.h"

#include <cstddef>
#include <map>
#include <string>

namespace {

using FB::Npapi::NpapiPlugin;

// NPP_New sets pdata and NPP_Destroy clears it, so null here means no live plug-in.
NpapiPlugin* PluginOf(NPP instance)
{
    return instance ? static_cast<NpapiPlugin*>(instance->pdata) : nullptr;
}

NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t, int16_t argc, char* argn[],
                char* argv[], NPSavedData*)
{
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    std::map<std::string, std::string> params;
    // A null name is skipped and a null value becomes empty; a repeated name keeps the last value,
    // so width=1 followed by width=2 gives "2".
    for (int16_t i = 0; i < argc; ++i) {
        if (argn && argn[i])
            params[argn[i]] = (argv && argv[i]) ? argv[i] : "";
    }
    try {
        // If construction throws, pdata is not assigned and a generic error is returned.
        instance->pdata = new NpapiPlugin(instance, pluginType ? pluginType : "", params);
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData** save)
{
    NpapiPlugin* plugin = PluginOf(instance);
    if (!plugin)
        return NPERR_INVALID_INSTANCE_ERROR;
    // No state is kept for a later instance.
    if (save)
        *save = nullptr;
    // Cleared before the delete, so PluginOf gives null for this instance from here on.
    instance->pdata = nullptr;
    delete plugin;
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window)
{
    NpapiPlugin* plugin = PluginOf(instance);
    if (!plugin)
        return NPERR_INVALID_INSTANCE_ERROR;
    // Exceptions must not cross the C interface into the browser, so each call into the plug-in is
    // wrapped.
    try {
        return plugin->SetWindow(window);
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

int16_t NPP_HandleEvent(NPP instance, void* event)
{
    NpapiPlugin* plugin = PluginOf(instance);
    // Returning 0 reports the event as unhandled.
    if (!plugin || !event)
        return 0;
    try {
        return plugin->HandleEvent(*static_cast<NPEvent*>(event));
    } catch (...) {
        return 0;
    }
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value)
{
    if (!value)
        return NPERR_INVALID_PARAM;
    // The factory lives until process exit, so its texts outlive the browser's reads of them.
    switch (variable) {
    // The name and the description need no instance, so they are answered before any instance
    // lookup.
    case NPPVpluginNameString:
        *static_cast<const char**>(value) = GetFactoryInstance()->Identity().name.c_str();
        return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
        *static_cast<const char**>(value) = GetFactoryInstance()->Identity().description.c_str();
        return NPERR_NO_ERROR;
    case NPPVpluginScriptableNPObject: {
        NpapiPlugin* plugin = PluginOf(instance);
        if (!plugin)
            return NPERR_INVALID_INSTANCE_ERROR;
        try {
            NPObject* object = plugin->GetScriptableObject();
            *static_cast<NPObject**>(value) = object;
            // The browser receives the reference that GetScriptableObject added.
            return object ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
        } catch (...) {
            return NPERR_GENERIC_ERROR;
        }
    }
    default:
        return NPERR_INVALID_PARAM;
    }
}

// The browser entries the front calls; a table without them cannot serve the plug-in.
bool HasRequiredBrowserFuncs(const NPNetscapeFuncs& funcs)
{
    // The size must reach construct's offset, so every entry tested here lies inside the browser's
    // table; construct itself may be missing.
    return funcs.size >= offsetof(NPNetscapeFuncs, construct) && funcs.memalloc && funcs.memfree &&
           funcs.getstringidentifier && funcs.identifierisstring && funcs.utf8fromidentifier &&
           funcs.intfromidentifier && funcs.createobject && funcs.retainobject &&
           funcs.releaseobject && funcs.invoke && funcs.invokeDefault && funcs.getproperty &&
           funcs.setproperty && funcs.hasproperty && funcs.releasevariantvalue &&
           funcs.setexception && funcs.pluginthreadasynccall;
}

} // namespace

extern "C" {

NPError WINAPI NP_GetEntryPoints(NPPluginFuncs* pluginFuncs)
{
    // A table smaller than this struct cannot hold every entry written below.
    if (!pluginFuncs || pluginFuncs->size < sizeof(NPPluginFuncs))
        return NPERR_INVALID_FUNCTABLE_ERROR;
    // Major in the high byte, minor in the low: 0 and 27 give 27.
    pluginFuncs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    pluginFuncs->newp = &NPP_New;
    pluginFuncs->destroy = &NPP_Destroy;
    pluginFuncs->setwindow = &NPP_SetWindow;
    pluginFuncs->event = &NPP_HandleEvent;
    pluginFuncs->getvalue = &NPP_GetValue;
    return NPERR_NO_ERROR;
}

NPError WINAPI NP_Initialize(NPNetscapeFuncs* browserFuncs)
{
    if (!browserFuncs)
        return NPERR_INVALID_FUNCTABLE_ERROR;
    // Only a newer major version is refused; any minor version is accepted.
    if ((browserFuncs->version >> 8) > NP_VERSION_MAJOR)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    if (!HasRequiredBrowserFuncs(*browserFuncs))
        return NPERR_INVALID_FUNCTABLE_ERROR;
    // The table is copied, so the browser's struct need not outlive this call.
    FB::Npapi::SetBrowserFuncs(*browserFuncs);
    GetFactoryInstance()->GlobalPluginInitialize();
    return NPERR_NO_ERROR;
}

NPError WINAPI NP_Shutdown()
{
    GetFactoryInstance()->GlobalPluginDeinitialize();
    return NPERR_NO_ERROR;
}

} // extern "C"
