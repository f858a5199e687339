// The COM server's entry points: the class factory of the control FBControl0 and the unload test.
#include "plugin/kit/activex/activex_control.h"
#include "plugin/kit/activex/activex_module.h"
#include "plugin/kit/core/factory_base.h"

namespace FB::ActiveX {
namespace {

// One factory for the process; it does not count towards the server's lifetime, its locks do.
class ControlClassFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object, so no count is kept and Release never deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ActiveXControl* control = nullptr;
        try {
            // Only a std::exception from creating the control is turned into E_OUTOFMEMORY.
            control = ActiveXControl::Create();
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
        // The caller's reference comes from QueryInterface. The Release that follows gives up the
        // creating one, so a failed query leaves the caller nothing.
        HRESULT hr = control->QueryInterface(iid, object);
        control->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Locks count in the same server references as live controls, which DllCanUnloadNow checks
        // through ServerInUse.
        if (lock)
            AddServerReference();
        else
            ReleaseServerReference();
        return S_OK;
    }
};

ControlClassFactory g_controlClassFactory;

} // namespace
} // namespace FB::ActiveX

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the control class named in the factory's identity is served; any other class id gets no
    // object.
    if (clsid != GetFactoryInstance()->Identity().controlClassId)
        return CLASS_E_CLASSNOTAVAILABLE;
    return FB::ActiveX::g_controlClassFactory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // S_FALSE keeps the DLL loaded while ServerInUse reports a reference.
    return FB::ActiveX::ServerInUse() ? S_FALSE : S_OK;
}
