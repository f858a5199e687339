#include "plugin/kit/core/plugin_core.h"

namespace FB {

JSAPIPtr PluginCore::GetRootJSAPI()
{
    if (!m_rootJSAPI)
        m_rootJSAPI = CreateJSAPI();
    return m_rootJSAPI;
}

bool PluginCore::IsWindowless()
{
    boost::optional<std::string> windowless = GetParam("windowless");
    return windowless && (*windowless == "true" || *windowless == "1");
}

boost::optional<std::string> PluginCore::GetParam(const std::string& name) const
{
    auto found = m_params.find(name);
    if (found == m_params.end())
        return boost::none;
    return found->second;
}

} // namespace FB
