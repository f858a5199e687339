// One plug-in instance under NPAPI: the plug-in object of the page element, its host, its window
// and the NPObject of its root scripting object; npp->pdata points to it.
#pragma once

#include "plugin/kit/npapi/np_javascript_object.h"
#include "plugin/kit/npapi/npapi_browser_host.h"
#include "plugin/kit/core/plugin_core.h"
#include "plugin/kit/core/plugin_window.h"

#include <map>
#include <memory>
#include <string>

namespace FB {
namespace Npapi {

class NpapiPlugin {
public:
    NpapiPlugin(NPP instance, const std::string& mimeType,
                const std::map<std::string, std::string>& params);
    ~NpapiPlugin();
    NpapiPlugin(const NpapiPlugin&) = delete;
    NpapiPlugin& operator=(const NpapiPlugin&) = delete;

    NPError SetWindow(NPWindow* window);
    int16_t HandleEvent(const NPEvent& event);
    // Retained for the caller.
    NPObject* GetScriptableObject();

private:
    void ClearWindow();
    // The root scripting object as the page sees it: the NPObject the browser scripts.
    JSObjectPtr PageScriptObject();

    NpapiBrowserHostPtr m_host;
    PluginCorePtr m_plugin;
    std::unique_ptr<PluginWindow> m_window;
    NPJavascriptObject* m_scriptableObject = nullptr;
    bool m_ready = false;
};

} // namespace Npapi
} // namespace FB
