/*
 * Connects one NPP to the kit's BrowserHost. GetInstance guards every browser call and returns
 * null once the host has shut down. WrapObject records each wrapper in m_wrappers, so that
 * OnShutdown can release all the page objects still retained while the instance exists.
 */
#include "plugin/kit/npapi/npapi_browser_host.h"

#include "plugin/kit/npapi/np_object_api.h"
#include "plugin/kit/npapi/npapi_browser_funcs.h"


namespace FB {
namespace Npapi {

NpapiBrowserHost::NpapiBrowserHost(NPP instance) : m_instance(instance) {}

NpapiBrowserHost::~NpapiBrowserHost() = default;

NPP NpapiBrowserHost::GetInstance() const { return IsShutDown() ? nullptr : m_instance; }

DOM::WindowPtr NpapiBrowserHost::GetDOMWindow()
{
    NPP instance = GetInstance();
    // getvalue is not among the required entries and may be null in a short table.
    if (!instance || !BrowserFuncs().getvalue)
        return DOM::WindowPtr();
    NPObject* window = nullptr;
    // The window object received here is handed to WrapObject, whose wrapper takes over the
    // reference.
    if (BrowserFuncs().getvalue(instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window)
        return DOM::WindowPtr();
    return boost::make_shared<DOM::Window>(WrapObject(window));
}

JSObjectPtr NpapiBrowserHost::WrapObject(NPObject* object)
{
    // Needs the host to be owned by a shared pointer, as NpapiPlugin arranges with make_shared.
    auto self = boost::static_pointer_cast<NpapiBrowserHost>(shared_from_this());
    auto wrapper = boost::make_shared<NPObjectAPI>(self, object);
    m_wrappers.Add(wrapper);
    return wrapper;
}

void NpapiBrowserHost::FreeRetainedObjects()
{
    m_wrappers.ReleaseAll();
}

bool NpapiBrowserHost::ScheduleAsyncCall(void (*call)(void*), void* data)
{
    // Returns false instead of scheduling, so the caller can tell that the call will not run.
    if (!BrowserFuncs().pluginthreadasynccall)
        return false;
    BrowserFuncs().pluginthreadasynccall(m_instance, call, data);
    return true;
}

void NpapiBrowserHost::OnShutdown() { FreeRetainedObjects(); }

} // namespace Npapi
} // namespace FB
