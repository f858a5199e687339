#include "plugin/kit/scripting/browser_host.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace FB {

namespace {

// The calls handed to a front and not run yet, by the number the front carries for each. A
// browser may drop the calls of a destroyed instance without a word, so the payload never
// travels with the call itself: a dropped call costs nothing, and a late one finds nothing.
class PendingCalls {
public:
    std::uintptr_t Add(const BrowserHost* host, const boost::function<void()>& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_lastId == 0)
            ++m_lastId;
        m_calls.emplace(m_lastId, Pending{host, call});
        return m_lastId;
    }

    // The call, which is then no longer pending; empty when it ran or was taken already.
    boost::function<void()> Take(std::uintptr_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_calls.find(id);
        if (found == m_calls.end())
            return {};
        boost::function<void()> call = std::move(found->second.call);
        m_calls.erase(found);
        return call;
    }

    std::vector<boost::function<void()>> TakeAllOf(const BrowserHost* host)
    {
        std::vector<boost::function<void()>> calls;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_calls.begin(); it != m_calls.end();) {
            if (it->second.host != host) {
                ++it;
                continue;
            }
            calls.push_back(std::move(it->second.call));
            it = m_calls.erase(it);
        }
        return calls;
    }

private:
    struct Pending {
        const BrowserHost* host;
        boost::function<void()> call;
    };

    std::mutex m_mutex;
    std::uintptr_t m_lastId = 0;
    std::map<std::uintptr_t, Pending> m_calls;
};

PendingCalls& AllPendingCalls()
{
    static PendingCalls calls;
    return calls;
}

// A queued call runs from the browser's own code or the control's window procedure: nothing it
// raises (a page function that fails in any way, a conversion, memory) may cross into them, and
// nobody waits for its outcome.
void RunContained(const boost::function<void()>& call)
{
    try {
        call();
    } catch (...) {
    }
}

void RunScheduledCall(void* data)
{
    // Outside the registry's lock: the call may schedule another.
    if (boost::function<void()> call = AllPendingCalls().Take(reinterpret_cast<std::uintptr_t>(data)))
        RunContained(call);
}

} // namespace

BrowserHost::BrowserHost() : m_mainThreadId(::GetCurrentThreadId()) {}

BrowserHost::~BrowserHost() = default;

bool BrowserHost::ScheduleOnMainThread(const boost::function<void()>& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shutDown)
        return false;
    std::uintptr_t id = AllPendingCalls().Add(this, call);
    if (ScheduleAsyncCall(&RunScheduledCall, reinterpret_cast<void*>(id)))
        return true;
    AllPendingCalls().Take(id);
    return false;
}

void BrowserHost::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
    }
    // Nothing is scheduled any more. The calls the front still holds run now, on the main
    // thread: each finds the host shut down and only lets go of what it carries.
    for (const boost::function<void()>& call : AllPendingCalls().TakeAllOf(this))
        RunContained(call);
    OnShutdown();
}

bool BrowserHost::IsShutDown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shutDown;
}

} // namespace FB
