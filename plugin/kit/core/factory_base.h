// FB::FactoryBase: what the fronts ask of the plug-in library: its process-wide set-up and one
// plug-in object per page element. The library defines GetFactoryInstance.
#pragma once

#include "plugin/kit/core/plugin_core.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace FB {

class FactoryBase {
public:
    virtual ~FactoryBase() = default;

    virtual PluginCorePtr CreatePlugin(const std::string& mimeType) = 0;

    // When a front starts serving the process (NP_Initialize), and when it stops (NP_Shutdown).
    virtual void GlobalPluginInitialize() {}
    virtual void GlobalPluginDeinitialize() {}

    // The registry update: installs or removes the ActiveX control's registration.
    virtual HRESULT UpdateWindowsRegistry(bool install);
};

typedef boost::shared_ptr<FactoryBase> FactoryBasePtr;

} // namespace FB

// The one factory of the process; every call returns the same one.
FB::FactoryBasePtr GetFactoryInstance();
