/*
 * Keeps the page's properties, listeners added by event name and whole-object event sinks behind
 * one mutex, and delivers events to them. The four listener methods arrive through Invoke, which
 * passes the event name and listener object to RegisterEventMethod or UnregisterEventMethod, both
 * keyed by EventNameFor. FireEvent gathers the listeners, a function stored under the event's name
 * and the sinks, then calls them with the lock released.
 */
#include "plugin/kit/scripting/jsapi_impl.h"

#include "plugin/kit/scripting/js_object.h"

#include <algorithm>
#include <cctype>

namespace FB {

namespace {

const char kAddEventListener[] = "addEventListener";
const char kRemoveEventListener[] = "removeEventListener";
const char kAttachEvent[] = "attachEvent";
const char kDetachEvent[] = "detachEvent";

bool IsListenerMethod(const std::string& name)
{
    return name == kAddEventListener || name == kRemoveEventListener || name == kAttachEvent ||
           name == kDetachEvent;
}

// The listener is the second argument and must be a non-null page object; anything else raises
// invalid_arguments.
JSObjectPtr ListenerArgument(const VariantList& args)
{
    if (args.size() < 2 || !args[1].is_object() || !args[1].get_object())
        throw invalid_arguments();
    return args[1].get_object();
}

} // namespace

// Lower-cases first, then adds "on" unless the result already starts with it: "captureFinishedEx"
// gives "oncapturefinishedex", and "Online" stays "online".
std::string JSAPIImpl::EventNameFor(const std::string& pageName)
{
    std::string name = pageName;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.compare(0, 2, "on") == 0)
        return name;
    return "on" + name;
}

// The four listener methods come first, then the property names in the map's sorted order.
std::vector<std::string> JSAPIImpl::GetMemberNames() const
{
    std::vector<std::string> names = {kAddEventListener, kRemoveEventListener, kAttachEvent,
                                      kDetachEvent};
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& property : m_properties)
        names.push_back(property.first);
    return names;
}

bool JSAPIImpl::HasMethod(const std::string& name) const { return IsListenerMethod(name); }

variant JSAPIImpl::Invoke(const std::string& name, const VariantList& args)
{
    if (!IsListenerMethod(name))
        throw script_error("No such method: " + name);
    // The event name is read before ListenerArgument checks the count, so an empty list is refused
    // here first.
    if (args.empty())
        throw invalid_arguments();
    std::string eventName = args[0].convert_to_string();
    JSObjectPtr listener = ListenerArgument(args);
    if (name == kAddEventListener || name == kAttachEvent)
        RegisterEventMethod(eventName, listener);
    else
        UnregisterEventMethod(eventName, listener);
    return variant();
}

bool JSAPIImpl::HasProperty(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_properties.count(name) != 0;
}

// A missing property reads as a void variant rather than an error.
variant JSAPIImpl::GetProperty(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_properties.find(name);
    return found == m_properties.end() ? variant() : found->second;
}

void JSAPIImpl::SetProperty(const std::string& name, const variant& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_properties[name] = value;
}

void JSAPIImpl::RemoveProperty(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_properties.erase(name);
}

void JSAPIImpl::RegisterEventMethod(const std::string& eventName, const JSObjectPtr& listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto range = m_eventMethods.equal_range(EventNameFor(eventName));
    // Matching uses IsSameObject on the page objects; because a match is never added twice,
    // UnregisterEventMethod has at most one entry to remove.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->IsSameObject(*listener))
            return; // as the DOM does, a listener is attached once
    }
    m_eventMethods.emplace(EventNameFor(eventName), listener);
}

void JSAPIImpl::UnregisterEventMethod(const std::string& eventName, const JSObjectPtr& listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto range = m_eventMethods.equal_range(EventNameFor(eventName));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->IsSameObject(*listener)) {
            // Erasing invalidates the iterator, so the loop returns at once.
            m_eventMethods.erase(it);
            return;
        }
    }
}

void JSAPIImpl::RegisterEventInterface(const JSObjectPtr& sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sinks are not checked for duplicates; a sink added twice gets each event twice, and one
    // unregister removes every match.
    m_eventInterfaces.push_back(sink);
}

void JSAPIImpl::UnregisterEventInterface(const JSObjectPtr& sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventInterfaces.erase(std::remove_if(m_eventInterfaces.begin(), m_eventInterfaces.end(),
                                           [&](const JSObjectPtr& registered) {
                                               return registered->IsSameObject(*sink);
                                           }),
                            m_eventInterfaces.end());
}

void JSAPIImpl::FireEvent(const std::string& eventName, const VariantList& args)
{
    // Targets are copied under the lock and called after it is released, so the maps can change
    // while the calls run without affecting this event.
    std::vector<JSObjectPtr> listeners;
    std::vector<JSObjectPtr> sinks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto range = m_eventMethods.equal_range(EventNameFor(eventName));
        for (auto it = range.first; it != range.second; ++it)
            listeners.push_back(it->second);
        // The property is looked up by the name exactly as given, while listeners use the
        // EventNameFor form; a non-object or null value is skipped.
        auto stored = m_properties.find(eventName);
        if (stored != m_properties.end() && stored->second.is_object() &&
            stored->second.get_object())
            listeners.push_back(stored->second.get_object());
        sinks = m_eventInterfaces;
    }
    for (const JSObjectPtr& listener : listeners)
        listener->InvokeAsync("", args);
    // Sinks are called after every listener and receive the event name itself as the method to
    // invoke.
    for (const JSObjectPtr& sink : sinks)
        sink->InvokeAsync(eventName, args);
}

} // namespace FB
