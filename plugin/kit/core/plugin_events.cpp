/*
 * Delivers plug-in events from a source to its sinks. Sinks are held weakly, so being attached
 * does not keep a sink alive. Attaching and detaching each notify the sink itself.
 */
#include "plugin/kit/core/plugin_events.h"

#include <algorithm>

namespace FB {

void PluginEventSource::AttachObserver(const PluginEventSinkPtr& sink)
{
    // Attaching the same sink twice adds two entries and two AttachedEvents.
    m_observers.push_back(sink);
    AttachedEvent attached;
    sink->HandleEvent(&attached, this);
}

void PluginEventSource::DetachObserver(const PluginEventSinkPtr& sink)
{
    auto before = m_observers.size();
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [&](const PluginEventSinkWeakPtr& observer) {
                                         PluginEventSinkPtr live = observer.lock();
                                         // Dead observers are swept in the same pass.
                                         return !live || live == sink;
                                     }),
                      m_observers.end());
    // No DetachedEvent when the list did not change.
    if (m_observers.size() == before)
        return;
    DetachedEvent detached;
    sink->HandleEvent(&detached, this);
}

bool PluginEventSource::SendEvent(PluginEvent* event)
{
    // A copy: a sink may detach itself while it handles the event.
    std::vector<PluginEventSinkWeakPtr> observers = m_observers;
    bool handled = false;
    for (const PluginEventSinkWeakPtr& observer : observers) {
        if (PluginEventSinkPtr sink = observer.lock())
            handled = sink->HandleEvent(event, this) || handled;
    }
    return handled;
}

} // namespace FB
