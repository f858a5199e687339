// A page object (a function, the window, its location, an event sink) that the ActiveX front
// reached through IDispatch, as an FB::JSObject. Used on the control's thread only.
#pragma once

#include "plugin/kit/scripting/js_object.h"

#include "common/com_owners.h"

#include <oaidl.h>

namespace FB::ActiveX {

class DispatchJSObject : public JSObject {
public:
    DispatchJSObject(const BrowserHostPtr& host, IDispatch* object);

    bool HasProperty(const std::string& name) override;
    variant GetProperty(const std::string& name) override;
    void SetProperty(const std::string& name, const variant& value) override;
    variant Invoke(const std::string& method, const VariantList& args) override;
    bool IsSameObject(const JSObject& other) const override;

    // Null once released.
    IDispatch* GetDispatch() const { return m_object.get(); }
    // Lets go of the page object; later calls reach nothing.
    void Release() { m_object.reset(); }

private:
    bool FindMember(const std::string& name, DISPID& id) const;
    variant Call(DISPID id, WORD flags, const VariantList& args, bool put);

    win::com_ptr<IDispatch> m_object;
};

} // namespace FB::ActiveX
