/*
 * Maps page method names to functors; each lookup tries those first and falls back to JSAPIImpl
 * for the listener methods and properties.
 */
#include "plugin/kit/scripting/jsapi_auto.h"

namespace FB {

JSAPIAuto::JSAPIAuto(const std::string& description) : m_description(description) {}

void JSAPIAuto::registerMethod(const std::string& name, const CallMethodFunctor& method)
{
    // Registering a name again replaces its functor but keeps its first place in the member list.
    if (m_methods.count(name) == 0)
        m_methodOrder.push_back(name);
    m_methods[name] = method;
}

std::vector<std::string> JSAPIAuto::GetMemberNames() const
{
    std::vector<std::string> names = m_methodOrder;
    std::vector<std::string> shared = JSAPIImpl::GetMemberNames();
    names.insert(names.end(), shared.begin(), shared.end());
    return names;
}

bool JSAPIAuto::HasMethod(const std::string& name) const
{
    return m_methods.count(name) != 0 || JSAPIImpl::HasMethod(name);
}

variant JSAPIAuto::Invoke(const std::string& name, const VariantList& args)
{
    auto found = m_methods.find(name);
    // A registered name shadows a shared method of the same name, such as addEventListener.
    if (found == m_methods.end())
        return JSAPIImpl::Invoke(name, args);
    return found->second(args);
}

} // namespace FB
