#include "plugin/kit/scripting/browser_host.h"

#include <memory>

namespace FB {

namespace {

void RunScheduledCall(void* data)
{
    std::unique_ptr<boost::function<void()>> call(static_cast<boost::function<void()>*>(data));
    (*call)();
}

} // namespace

BrowserHost::BrowserHost() : m_mainThreadId(::GetCurrentThreadId()) {}

BrowserHost::~BrowserHost() = default;

bool BrowserHost::ScheduleOnMainThread(const boost::function<void()>& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shutDown)
        return false;
    auto scheduled = std::make_unique<boost::function<void()>>(call);
    if (!ScheduleAsyncCall(&RunScheduledCall, scheduled.get()))
        return false;
    scheduled.release();
    return true;
}

void BrowserHost::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
    }
    OnShutdown();
}

bool BrowserHost::IsShutDown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shutDown;
}

} // namespace FB
