#include "plugin/plugin_factory.h"

#include "plugin/plugin_identity.h"
#include "plugin/sonvik_capture.h"

#include <boost/make_shared.hpp>

namespace {

FB::PluginIdentity LibraryIdentity()
{
    FB::PluginIdentity identity;
    identity.mimeType = kPluginMimeType;
    identity.name = kPluginName;
    identity.description = GetPluginDescription(kPluginMimeType);
    identity.controlClassId = kControlClassId;
    identity.controlInterfaceId = kControlInterfaceId;
    identity.scriptObjectInterfaceId = kScriptObjectInterfaceId;
    identity.eventSourceInterfaceId = kEventSourceInterfaceId;
    identity.typeLibraryId = kTypeLibraryId;
    identity.appId = kAppId;
    identity.appIdScript = IDR_REGISTRY_APPID;
    identity.controlScript = IDR_REGISTRY_CONTROL;
    return identity;
}

} // namespace

PluginFactory::PluginFactory() : FB::FactoryBase(LibraryIdentity()) {}

FB::PluginCorePtr PluginFactory::CreatePlugin(const std::string&)
{
    return boost::make_shared<SonvikCapture>();
}

FB::FactoryBasePtr GetFactoryInstance()
{
    // A function-local static is built exactly once, also when the first calls race (the COM
    // class-factory request may come from another thread); it lives until process exit.
    static const FB::FactoryBasePtr factory = boost::make_shared<PluginFactory>();
    return factory;
}
