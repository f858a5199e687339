// FB::DOM::Window: the page's window object and the address of the page it shows.
#pragma once

#include "plugin/kit/scripting/js_object.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace FB {
namespace DOM {

class Window {
public:
    explicit Window(const JSObjectPtr& object) : m_object(object) {}

    const JSObjectPtr& GetJSObject() const { return m_object; }

    // The "href" of the window's "location" as UTF-8; "" when either is missing.
    std::string GetLocation() const;

private:
    JSObjectPtr m_object;
};

typedef boost::shared_ptr<Window> WindowPtr;

} // namespace DOM
} // namespace FB
