// A page object reached through NPAPI: each operation goes through the browser's functions.
#pragma once

#include "plugin/kit/scripting/js_object.h"
#include "plugin/kit/npapi/npapi_types.h"

#include <atomic>

namespace FB {
namespace Npapi {

class NpapiBrowserHost;

class NPObjectAPI : public JSObject {
public:
    // Takes over one reference to object.
    NPObjectAPI(const boost::shared_ptr<NpapiBrowserHost>& host, NPObject* object);
    ~NPObjectAPI() override;

    bool HasProperty(const std::string& name) override;
    variant GetProperty(const std::string& name) override;
    void SetProperty(const std::string& name, const variant& value) override;
    variant Invoke(const std::string& method, const VariantList& args) override;

    bool IsSameObject(const JSObject& other) const override;

    // The object, still retained by this wrapper; null once released.
    NPObject* GetNPObject() const { return m_object.load(); }
    // Lets go of the object (on the main thread, now or later); afterwards HasProperty is false
    // and the other operations raise script_error.
    void Release();

private:
    // The instance to call the browser for, or null when the object or the host is gone.
    NPP LiveInstance() const;

    // Released once, by whichever of the host's clean-up and the destructor comes first.
    std::atomic<NPObject*> m_object;
};

} // namespace Npapi
} // namespace FB
