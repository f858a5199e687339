// The kit's plug-in events and the two ends they travel between: a PluginEventSource (the plug-in
// window) sends each event to the PluginEventSinks attached to it (the plug-in object).
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

namespace FB {

class PluginEvent {
public:
    virtual ~PluginEvent() = default;
};

class MouseButtonEvent : public PluginEvent {
public:
    enum MouseButton { MouseButton_Left, MouseButton_Right, MouseButton_Middle };
    MouseButtonEvent(MouseButton button, int x, int y) : m_button(button), m_x(x), m_y(y) {}
    MouseButton m_button;
    int m_x;
    int m_y;
};

class MouseDownEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
};

class MouseUpEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
};

class MouseMoveEvent : public PluginEvent {
public:
    MouseMoveEvent(int x, int y) : m_x(x), m_y(y) {}
    int m_x;
    int m_y;
};

// The window was attached to, or is being detached from, the plug-in object.
class AttachedEvent : public PluginEvent {};
class DetachedEvent : public PluginEvent {};

class PluginEventSource;

class PluginEventSink {
public:
    virtual ~PluginEventSink() = default;
    // True when the sink handled the event.
    virtual bool HandleEvent(PluginEvent* event, PluginEventSource* source) = 0;
};

typedef boost::shared_ptr<PluginEventSink> PluginEventSinkPtr;
typedef boost::weak_ptr<PluginEventSink> PluginEventSinkWeakPtr;

class PluginEventSource {
public:
    virtual ~PluginEventSource() = default;

    // The sink receives an AttachedEvent now, and a DetachedEvent when it is detached.
    void AttachObserver(const PluginEventSinkPtr& sink);
    void DetachObserver(const PluginEventSinkPtr& sink);

    // True when any attached sink handled the event.
    bool SendEvent(PluginEvent* event);

private:
    std::vector<PluginEventSinkWeakPtr> m_observers;
};

} // namespace FB
