/*
 * Reads window.location.href from the page object. An empty string is returned whenever the
 * object, the location or a string href is missing, or a script call throws.
 */
#include "plugin/kit/scripting/dom_window.h"

namespace FB {
namespace DOM {

std::string Window::GetLocation() const
{
    if (!m_object)
        return "";
    try {
        variant location = m_object->GetProperty("location");
        if (!location.is_object() || !location.get_object())
            return "";
        variant href = location.get_object()->GetProperty("href");
        if (!href.is_string() && !href.is_wstring())
            return "";
        return href.convert_to_string();
    } catch (const script_error&) {
        return "";
    }
}

} // namespace DOM
} // namespace FB
