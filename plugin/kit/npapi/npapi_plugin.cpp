/*
 * Drives one plug-in instance through the NPAPI lifecycle. Construction creates the host and the
 * plug-in object. SetWindow attaches a window, replaces it when the handle changes, and on the
 * first window tells the plug-in it is ready, passing its page scripting object. HandleEvent
 * passes messages on to that window. Destruction detaches the window, gives back the references to
 * browser objects, and only then shuts the host down.
 */
#include "plugin/kit/npapi/npapi_plugin.h"

#include "plugin/kit/core/factory_base.h"
#include "plugin/kit/npapi/npapi_browser_funcs.h"

namespace FB {
namespace Npapi {

// m_host is declared before m_plugin, so it already exists when the plug-in object is made and
// given it.
NpapiPlugin::NpapiPlugin(NPP instance, const std::string& mimeType,
                         const std::map<std::string, std::string>& params)
    : m_host(boost::make_shared<NpapiBrowserHost>(instance)),
      m_plugin(GetFactoryInstance()->CreatePlugin(mimeType))
{
    m_plugin->SetHost(m_host);
    m_plugin->SetParams(params);
    // Tells the browser a windowless plug-in needs no window; a null value stands for false.
    if (m_plugin->IsWindowless() && BrowserFuncs().setvalue)
        BrowserFuncs().setvalue(instance, NPPVpluginWindowBool, nullptr);
}

NpapiPlugin::~NpapiPlugin()
{
    // Detaching first keeps window messages from reaching the plug-in while it is torn down.
    ClearWindow();
    // Gives back the reference that came from Create.
    if (m_scriptableObject)
        BrowserFuncs().releaseobject(m_scriptableObject);
    // The plug-in object lets go of its scripting object and the page objects it holds; the
    // scripting object goes now unless the page still refers to it.
    m_plugin.reset();
    // Shutdown comes last, so its clean-up releases the still-wrapped page objects while the
    // instance remains valid.
    m_host->Shutdown();
}

NPError NpapiPlugin::SetWindow(NPWindow* window)
{
    if (!window || !window->window) {
        ClearWindow();
        return NPERR_NO_ERROR;
    }
    HWND handle = static_cast<HWND>(window->window);
    if (m_window && m_window->GetHWND() == handle)
        return NPERR_NO_ERROR; // moved or resized
    // A different handle replaces the old window, which is detached first.
    ClearWindow();
    m_window = std::make_unique<PluginWindow>(handle);
    m_window->AttachObserver(m_plugin);
    m_plugin->SetWindow(m_window.get());
    // SetReady runs once per instance, on the first window, even if the window changes later.
    if (!m_ready) {
        m_ready = true;
        m_plugin->SetReady(PageScriptObject());
    }
    return NPERR_NO_ERROR;
}

void NpapiPlugin::ClearWindow()
{
    if (!m_window)
        return;
    m_window->DetachObserver(m_plugin);
    m_plugin->ClearWindow();
    m_window.reset();
}

int16_t NpapiPlugin::HandleEvent(const NPEvent& event)
{
    // Events that arrive before a window is set are reported unhandled.
    if (!m_window)
        return 0;
    return m_window->HandleWindowMessage(event.event, event.wParam, event.lParam) ? 1 : 0;
}

JSObjectPtr NpapiPlugin::PageScriptObject()
{
    NPObject* object = GetScriptableObject();
    // The wrapper takes over the reference that GetScriptableObject added.
    return object ? m_host->WrapObject(object) : JSObjectPtr();
}

NPObject* NpapiPlugin::GetScriptableObject()
{
    // Created once and kept for the life of the instance; the member owns the reference from
    // Create.
    if (!m_scriptableObject)
        m_scriptableObject = NPJavascriptObject::Create(m_host, m_plugin->GetRootJSAPI());
    if (!m_scriptableObject)
        return nullptr;
    // Each call adds a reference for the caller, so two calls need two releases.
    return BrowserFuncs().retainobject(m_scriptableObject);
}

} // namespace Npapi
} // namespace FB
