// FB::JSObject: an object of the page (a function, the window, its location) as a front gives
// it to the plug-in. Use it on the browser's main thread only; InvokeAsync may be called from any
// thread and runs the call on the main thread later.
#pragma once

#include "plugin/kit/scripting/variant.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/weak_ptr.hpp>

#include <string>

namespace FB {

class BrowserHost;
typedef boost::shared_ptr<BrowserHost> BrowserHostPtr;
typedef boost::weak_ptr<BrowserHost> BrowserHostWeakPtr;

class JSObject : public boost::enable_shared_from_this<JSObject> {
public:
    explicit JSObject(const BrowserHostPtr& host);
    virtual ~JSObject();
    JSObject(const JSObject&) = delete;
    JSObject& operator=(const JSObject&) = delete;

    virtual bool HasProperty(const std::string& name) = 0;
    virtual variant GetProperty(const std::string& name) = 0;
    virtual void SetProperty(const std::string& name, const variant& value) = 0;
    // An empty name calls the object itself (a function); raises script_error when the call fails.
    virtual variant Invoke(const std::string& method, const VariantList& args) = 0;

    // Whether both name the same page object: a front may wrap one object more than once.
    virtual bool IsSameObject(const JSObject& other) const { return this == &other; }

    // Queues Invoke on the browser's main thread; the result is dropped, and so is the call when
    // the page element has gone away by then.
    void InvokeAsync(const std::string& method, const VariantList& args);

    BrowserHostPtr GetHost() const { return m_host.lock(); }

private:
    BrowserHostWeakPtr m_host;
};

} // namespace FB
