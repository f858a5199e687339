#include "plugin/kit/core/plugin_core.h"

#include "common/text_convert.h"
#include "plugin/kit/scripting/js_object.h"

#include <cctype>

namespace FB {

namespace {

std::string LowerCase(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The page's function of that name, called with the object; a page without it, or whose
// function fails, is not told (the queued call contains the failure).
void CallPageFunction(const BrowserHostPtr& host, const std::string& name, const JSObjectPtr& object)
{
    if (host->IsShutDown())
        return;
    DOM::WindowPtr window = host->GetDOMWindow();
    if (!window || !window->GetJSObject())
        return;
    variant function = window->GetJSObject()->GetProperty(name);
    if (function.is_object() && function.get_object())
        function.get_object()->Invoke("", {variant(object)});
}

} // namespace

void PluginCore::SetReady(const JSObjectPtr& rootScriptObject)
{
    WriteLog("Plugin Ready");
    boost::optional<std::string> onload = GetParam(kOnloadParam);
    if (!onload || onload->empty() || !m_host || !rootScriptObject)
        return;
    // Not from inside the browser's call that made the element ready: the page's function runs on
    // a later pass of the main thread's loop.
    BrowserHostWeakPtr weakHost = m_host;
    std::string name = *onload;
    m_host->ScheduleOnMainThread([weakHost, name, rootScriptObject]() {
        if (BrowserHostPtr host = weakHost.lock())
            CallPageFunction(host, name, rootScriptObject);
    });
}

JSAPIPtr PluginCore::GetRootJSAPI()
{
    if (!m_rootJSAPI)
        m_rootJSAPI = CreateJSAPI();
    return m_rootJSAPI;
}

bool PluginCore::IsWindowless()
{
    boost::optional<std::string> windowless = GetParam(kWindowlessParam);
    return windowless && (*windowless == "true" || *windowless == "1");
}

void PluginCore::SetParams(const std::map<std::string, std::string>& params)
{
    m_params.clear();
    for (const auto& param : params)
        m_params[LowerCase(param.first)] = param.second;
}

boost::optional<std::string> PluginCore::GetParam(const std::string& name) const
{
    auto found = m_params.find(name);
    if (found == m_params.end())
        return boost::none;
    return found->second;
}

} // namespace FB
