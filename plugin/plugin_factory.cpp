#include "plugin/plugin_factory.h"

#include "plugin/sonvik_capture.h"

#include <boost/make_shared.hpp>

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
