// FB::PluginCore: the plug-in object of one page element. The front gives it the browser host,
// the page's parameters and the window, and asks it for the root scripting object.
#pragma once

#include "plugin/kit/scripting/browser_host.h"
#include "plugin/kit/scripting/jsapi.h"
#include "plugin/kit/core/plugin_events.h"
#include "plugin/kit/core/plugin_window.h"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace FB {

// The page's parameters the kit itself reads.
constexpr char kOnloadParam[] = "onload";
constexpr char kWindowlessParam[] = "windowless";

class PluginCore : public PluginEventSink {
public:
    PluginCore() = default;
    ~PluginCore() override = default;

    virtual void SetHost(const BrowserHostPtr& host) { m_host = host; }
    virtual PluginWindow* GetWindow() const { return m_window; }
    // The front owns the window; the plug-in object only refers to it between set and clear.
    virtual void SetWindow(PluginWindow* window) { m_window = window; }
    virtual void ClearWindow() { m_window = nullptr; }
    // The element is ready for scripting; rootScriptObject is the root scripting object as the
    // front shows it to the page. When the page's "onload" parameter names a function of its
    // window, that function is called with it, later, on the main thread.
    virtual void SetReady(const JSObjectPtr& rootScriptObject);

    // Called once, the first time the root scripting object is needed.
    virtual JSAPIPtr CreateJSAPI() = 0;
    // The root scripting object, created on first use and kept.
    virtual JSAPIPtr GetRootJSAPI();

    // The page's "windowless" parameter decides, unless the plug-in says otherwise.
    virtual bool IsWindowless();

    // The page's parameters (the element's attributes or <param> elements); names are kept in
    // lower case, as pages write them in any case.
    virtual void SetParams(const std::map<std::string, std::string>& params);
    virtual boost::optional<std::string> GetParam(const std::string& name) const;

protected:
    BrowserHostPtr m_host;
    PluginWindow* m_window = nullptr;
    std::map<std::string, std::string> m_params;
    JSAPIPtr m_rootJSAPI;
};

typedef boost::shared_ptr<PluginCore> PluginCorePtr;

} // namespace FB
