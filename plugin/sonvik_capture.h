// The plug-in object of one page element: it creates the root scripting object and leaves every
// window and mouse event to the kit.
#pragma once

#include "plugin/kit/core/plugin_core.h"
#include "plugin/kit/core/plugin_events.h"
#include "plugin/kit/core/plugin_window.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>

class SonvikCapture : public FB::PluginCore,
                      public boost::enable_shared_from_this<FB::PluginEventSink>,
                      boost::noncopyable {
public:
    SonvikCapture() = default;
    ~SonvikCapture() override;

    bool HandleEvent(FB::PluginEvent* event, FB::PluginEventSource* source) override;
    FB::JSAPIPtr CreateJSAPI() override;
    // Always windowed, whatever the page's "windowless" parameter says.
    bool IsWindowless() override { return false; }

    virtual bool OnMouseDown(FB::MouseDownEvent* event, FB::PluginWindow* window);
    virtual bool OnMouseUp(FB::MouseUpEvent* event, FB::PluginWindow* window);
    virtual bool OnMouseMove(FB::MouseMoveEvent* event, FB::PluginWindow* window);
    virtual bool OnAttached(FB::AttachedEvent* event, FB::PluginWindow* window);
    virtual bool OnDetached(FB::DetachedEvent* event, FB::PluginWindow* window);
};
