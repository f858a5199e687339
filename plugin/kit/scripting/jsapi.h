// FB::JSAPI: a scripting object as the fronts see it. The front turns the page's calls into these
// operations by member name, on the browser's main thread; errors come out as script_error.
#pragma once

#include "plugin/kit/scripting/variant.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <string>
#include <vector>

namespace FB {

class JSAPI : public boost::enable_shared_from_this<JSAPI>, boost::noncopyable {
public:
    virtual ~JSAPI() = default;

    // Method names first, in registration order, then the properties the page stored.
    virtual std::vector<std::string> GetMemberNames() const = 0;

    virtual bool HasMethod(const std::string& name) const = 0;
    virtual variant Invoke(const std::string& name, const VariantList& args) = 0;

    virtual bool HasProperty(const std::string& name) const = 0;
    virtual variant GetProperty(const std::string& name) = 0;
    virtual void SetProperty(const std::string& name, const variant& value) = 0;
    virtual void RemoveProperty(const std::string& name) = 0;

    // A listener for one event name ("onCaptureFinishedEx"); it is called with the event's values.
    virtual void RegisterEventMethod(const std::string& eventName, const JSObjectPtr& listener) = 0;
    virtual void UnregisterEventMethod(const std::string& eventName, const JSObjectPtr& listener) = 0;
    // An event interface receives every event as a call of the member named like the event (the
    // ActiveX front's connection-point sinks).
    virtual void RegisterEventInterface(const JSObjectPtr& sink) = 0;
    virtual void UnregisterEventInterface(const JSObjectPtr& sink) = 0;

    // Delivers the event asynchronously on the browser's main thread; callable from any thread.
    virtual void FireEvent(const std::string& eventName, const VariantList& args) = 0;
};

typedef boost::shared_ptr<JSAPI> JSAPIPtr;
typedef boost::weak_ptr<JSAPI> JSAPIWeakPtr;

} // namespace FB
