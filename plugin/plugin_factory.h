// The plug-in library's factory: one plug-in object per page element of the MIME type.
#pragma once

#include "plugin/kit/core/factory_base.h"

#include <boost/noncopyable.hpp>

#include <string>

class PluginFactory : public FB::FactoryBase, boost::noncopyable {
public:
    // Hands the kit the library's identity.
    PluginFactory();

    // The library serves one MIME type, so the type is not consulted.
    FB::PluginCorePtr CreatePlugin(const std::string& mimeType) override;
};
