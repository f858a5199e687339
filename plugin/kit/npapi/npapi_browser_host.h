// The NPAPI front's browser host for one plug-in instance (NPP): the page's window, the async
// call of the browser, and the page objects it has wrapped for the plug-in.
#pragma once

#include "plugin/kit/scripting/browser_host.h"
#include "plugin/kit/scripting/retained_objects.h"
#include "plugin/kit/npapi/npapi_types.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {
namespace Npapi {

class NPObjectAPI;

class NpapiBrowserHost : public BrowserHost {
public:
    explicit NpapiBrowserHost(NPP instance);
    ~NpapiBrowserHost() override;

    DOM::WindowPtr GetDOMWindow() override;
    void FreeRetainedObjects() override;

    // Null once the host is shut down: nothing reaches the browser for a destroyed instance.
    NPP GetInstance() const;

    // A page object, retained by the wrapper until the wrapper goes or FreeRetainedObjects runs.
    JSObjectPtr WrapObject(NPObject* object);

protected:
    bool ScheduleAsyncCall(void (*call)(void*), void* data) override;
    void OnShutdown() override;

private:
    const NPP m_instance;
    RetainedObjects<NPObjectAPI> m_wrappers;
};

typedef boost::shared_ptr<NpapiBrowserHost> NpapiBrowserHostPtr;
typedef boost::weak_ptr<NpapiBrowserHost> NpapiBrowserHostWeakPtr;

} // namespace Npapi
} // namespace FB
