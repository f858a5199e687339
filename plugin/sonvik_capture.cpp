/*
 * Implements the plug-in object of one page element. It builds the root scripting object with
 * itself and the browser host. It routes window events by their dynamic type to handlers that all
 * decline them. On destruction it drops its scripting object and has the host release its retained
 * objects.
 */
#include "plugin/sonvik_capture.h"

#include "plugin/sonvik_capture_api.h"

#include <boost/make_shared.hpp>

SonvikCapture::~SonvikCapture()
{
    // Without the page's own references the scripting object goes now, and with it the engine
    // callbacks' target.
    m_rootJSAPI.reset();
    // The host is asked to release objects only when one was set.
    if (m_host)
        m_host->FreeRetainedObjects();
}

bool SonvikCapture::HandleEvent(FB::PluginEvent* event, FB::PluginEventSource* source)
{
    // Events from any source other than a plug-in window are declined.
    auto* window = dynamic_cast<FB::PluginWindow*>(source);
    if (!window)
        return false;
    if (auto* mouseDown = dynamic_cast<FB::MouseDownEvent*>(event))
        return OnMouseDown(mouseDown, window);
    if (auto* mouseUp = dynamic_cast<FB::MouseUpEvent*>(event))
        return OnMouseUp(mouseUp, window);
    if (auto* mouseMove = dynamic_cast<FB::MouseMoveEvent*>(event))
        return OnMouseMove(mouseMove, window);
    if (auto* attached = dynamic_cast<FB::AttachedEvent*>(event))
        return OnAttached(attached, window);
    if (auto* detached = dynamic_cast<FB::DetachedEvent*>(event))
        return OnDetached(detached, window);
    return false;
}

FB::JSAPIPtr SonvikCapture::CreateJSAPI()
{
    // shared_from_this yields a PluginEventSink pointer that is cast back to SonvikCapture; the
    // scripting object keeps it only as a weak_ptr.
    return boost::make_shared<SonvikCaptureAPI>(
        boost::static_pointer_cast<SonvikCapture>(shared_from_this()), m_host);
}

bool SonvikCapture::OnMouseDown(FB::MouseDownEvent*, FB::PluginWindow*) { return false; }
bool SonvikCapture::OnMouseUp(FB::MouseUpEvent*, FB::PluginWindow*) { return false; }
bool SonvikCapture::OnMouseMove(FB::MouseMoveEvent*, FB::PluginWindow*) { return false; }
bool SonvikCapture::OnAttached(FB::AttachedEvent*, FB::PluginWindow*) { return false; }
bool SonvikCapture::OnDetached(FB::DetachedEvent*, FB::PluginWindow*) { return false; }
