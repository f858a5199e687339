#include "plugin/kit/scripting/js_object.h"

#include "plugin/kit/scripting/browser_host.h"

namespace FB {

JSObject::JSObject(const BrowserHostPtr& host) : m_host(host) {}

JSObject::~JSObject() = default;

void JSObject::InvokeAsync(const std::string& method, const VariantList& args)
{
    BrowserHostPtr host = m_host.lock();
    if (!host)
        return;
    JSObjectPtr self = shared_from_this();
    host->ScheduleOnMainThread([self, method, args]() {
        BrowserHostPtr liveHost = self->GetHost();
        if (!liveHost || liveHost->IsShutDown())
            return;
        // The result is dropped; a failure stays with the queued call.
        self->Invoke(method, args);
    });
}

} // namespace FB
