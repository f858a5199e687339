// FB::FactoryBase: what the fronts ask of the plug-in library: its identity, its process-wide
// set-up and one plug-in object per page element. The library defines GetFactoryInstance, the
// kit's one way to the plug-in.
#pragma once

#include "plugin/kit/core/plugin_core.h"

#include <windows.h>

#include <boost/shared_ptr.hpp>

#include <string>
#include <utility>

namespace FB {

// How browsers and COM know the plug-in library: the texts an NPAPI browser asks for, the COM ids
// of the control and of its type library's entries, and the library's registry-script resources.
struct PluginIdentity {
    std::string mimeType;
    std::string name;
    std::string description;
    CLSID controlClassId{};
    IID controlInterfaceId{};
    IID scriptObjectInterfaceId{};
    IID eventSourceInterfaceId{};
    GUID typeLibraryId{};
    GUID appId{};
    UINT appIdScript = 0;
    UINT controlScript = 0;
};

class FactoryBase {
public:
    explicit FactoryBase(PluginIdentity identity) : m_identity(std::move(identity)) {}
    virtual ~FactoryBase() = default;

    const PluginIdentity& Identity() const { return m_identity; }

    virtual PluginCorePtr CreatePlugin(const std::string& mimeType) = 0;

    // When a front starts serving the process (NP_Initialize), and when it stops (NP_Shutdown).
    virtual void GlobalPluginInitialize() {}
    virtual void GlobalPluginDeinitialize() {}

    // The registry update: installs or removes the ActiveX control's registration.
    virtual HRESULT UpdateWindowsRegistry(bool install);

private:
    const PluginIdentity m_identity;
};

typedef boost::shared_ptr<FactoryBase> FactoryBasePtr;

} // namespace FB

// The one factory of the process; every call returns the same one.
FB::FactoryBasePtr GetFactoryInstance();
