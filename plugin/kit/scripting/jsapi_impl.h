// FB::JSAPIImpl: the part of a scripting object every plug-in shares: the page's own properties
// (a function stored under an event's name receives that event), the listener methods
// addEventListener/removeEventListener/attachEvent/detachEvent, and firing events.
#pragma once

#include "plugin/kit/scripting/jsapi.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace FB {

class JSAPIImpl : public JSAPI {
public:
    std::vector<std::string> GetMemberNames() const override;
    bool HasMethod(const std::string& name) const override;
    variant Invoke(const std::string& name, const VariantList& args) override;

    bool HasProperty(const std::string& name) const override;
    variant GetProperty(const std::string& name) override;
    void SetProperty(const std::string& name, const variant& value) override;
    void RemoveProperty(const std::string& name) override;

    void RegisterEventMethod(const std::string& eventName, const JSObjectPtr& listener) override;
    void UnregisterEventMethod(const std::string& eventName, const JSObjectPtr& listener) override;
    void RegisterEventInterface(const JSObjectPtr& sink) override;
    void UnregisterEventInterface(const JSObjectPtr& sink) override;

    void FireEvent(const std::string& eventName, const VariantList& args) override;

    // Listeners are kept by this form of the name: lower case with "on" in front, so that
    // addEventListener("captureFinishedEx") and attachEvent("onCaptureFinishedEx") both listen
    // to "onCaptureFinishedEx".
    static std::string EventNameFor(const std::string& pageName);

protected:
    JSAPIImpl() = default;

private:
    // The front may call from the main thread while an event fires on another.
    mutable std::mutex m_mutex;
    std::map<std::string, variant> m_properties;
    std::multimap<std::string, JSObjectPtr> m_eventMethods;
    std::vector<JSObjectPtr> m_eventInterfaces;
};

} // namespace FB
