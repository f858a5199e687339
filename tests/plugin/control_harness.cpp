/*
 * Drives the plug-in's COM control the way a browser would. Construction enters a single-threaded
 * apartment and uses environment variables to point the user profile, the journal and the engine
 * control file into the install folder. It then loads the library and creates the control through
 * its class factory. Tests set a page site, load params, advise event sinks and call methods by
 * name, then read back what the journal recorded.
 */
#include "tests/plugin/control_harness.h"

#include <ocidl.h>

#include <stdexcept>

const CLSID kControlClsid = {0x193DB953, 0x2868, 0x42A8, {0xAA, 0xD7, 0x3F, 0xB7, 0xA8, 0xF2, 0x64, 0xA2}};
const IID kEventSourceIid = {0xF65FA627, 0x4336, 0x4E84, {0x9A, 0xEC, 0xB4, 0x56, 0xC5, 0x4D, 0x12, 0xBF}};

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

IConnectionPoint* EventConnectionPoint(IDispatchEx* control)
{
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
        throw std::runtime_error("no connection point container");
    HRESULT hr = container->FindConnectionPoint(kEventSourceIid, &point);
    container->Release();
    if (FAILED(hr))
        throw std::runtime_error("no connection point for the event source");
    return point;
}

} // namespace

ControlHarness::ControlHarness(PluginBuild build) : m_install(build)
{
    // In a single-threaded apartment, calls into it from other threads arrive as window messages,
    // which PumpMessagesUntil dispatches.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        throw std::runtime_error("no apartment");
    m_comInitialised = true;
    m_profile = m_install.Folder() + L"\\profile";
    ::CreateDirectoryW(m_profile.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"USERPROFILE", m_profile.c_str());
    m_journal = m_install.Folder() + L"\\journal.txt";
    m_engineControl = m_install.Folder() + L"\\engine-control.txt";
    ::SetEnvironmentVariableW(L"CAPTURE_ENGINE_JOURNAL", m_journal.c_str());
    ::SetEnvironmentVariableW(L"CAPTURE_ENGINE_CONTROL", m_engineControl.c_str());
    m_library = std::make_unique<PluginLibrary>(m_install);
    auto getClassObject = m_library->ExportAs<GetClassObjectFunction>("DllGetClassObject");
    // The factory is kept so that CreateControl can make more instances from the same loaded
    // library.
    if (FAILED(getClassObject(kControlClsid, IID_IClassFactory, reinterpret_cast<void**>(&m_factory))) ||
        FAILED(m_factory->CreateInstance(nullptr, IID_IDispatchEx, reinterpret_cast<void**>(&m_control))))
        throw std::runtime_error("the control cannot be created");
}

ControlHarness::~ControlHarness()
{
    // The control and factory are released while the library holding their code is still loaded,
    // and COM is left last.
    ReleaseControl();
    if (m_factory)
        m_factory->Release();
    m_library.reset();
    if (m_comInitialised)
        ::CoUninitialize();
}

void ControlHarness::ReleaseControl()
{
    // Nulling the pointer makes a second call, such as the destructor's after a test released
    // early, do nothing.
    if (m_control)
        m_control->Release();
    m_control = nullptr;
}

void ControlHarness::ControlEngine(const EngineSettings& settings) const
{
    WriteEngineControl(m_engineControl, settings);
}

std::string ControlHarness::Journal() const
{
    return ReadJournalText(m_journal);
}

size_t ControlHarness::StartCount() const
{
    return StartCalls(m_journal).size();
}

void ControlHarness::SetPage(const std::wstring& address,
                             const std::map<std::wstring, IDispatch*>& windowObjects)
{
    IOleObject* object = nullptr;
    if (FAILED(m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))))
        throw std::runtime_error("no IOleObject");
    ClientSite* site = CreatePageSite(address, windowObjects);
    // Under COM rules the control keeps its own reference to the site, so the local one is
    // dropped.
    object->SetClientSite(site);
    site->Release();
    object->Release();
}

HRESULT ControlHarness::LoadParams(const std::map<std::wstring, std::wstring>& params, bool listingBag)
{
    IPersistPropertyBag* persist = nullptr;
    HRESULT hr = m_control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
    if (FAILED(hr))
        return hr;
    ParamBag* bag = ParamBag::Create(params, listingBag);
    hr = persist->Load(bag, nullptr);
    bag->Release();
    persist->Release();
    return hr;
}

IDispatchEx* ControlHarness::CreateControl() const
{
    IDispatchEx* control = nullptr;
    if (FAILED(m_factory->CreateInstance(nullptr, IID_IDispatchEx, reinterpret_cast<void**>(&control))))
        throw std::runtime_error("another control cannot be created");
    return control;
}

PageObject* ControlHarness::AdviseSink(DWORD& cookie)
{
    return AdviseSink(m_control, cookie);
}

PageObject* ControlHarness::AdviseSink(IDispatchEx* control, DWORD& cookie)
{
    PageObject* sink = PageObject::Create();
    // The sink answers only onCaptureFinishedEx and records it; any other event call fails with
    // DISP_E_MEMBERNOTFOUND.
    sink->AcceptCalls(L"onCaptureFinishedEx");
    IConnectionPoint* point = EventConnectionPoint(control);
    HRESULT hr = point->Advise(static_cast<IDispatch*>(sink), &cookie);
    point->Release();
    if (FAILED(hr))
        throw std::runtime_error("advising the sink failed");
    return sink;
}

void ControlHarness::Unadvise(DWORD cookie)
{
    IConnectionPoint* point = EventConnectionPoint(m_control);
    point->Unadvise(cookie);
    point->Release();
}

LONG ControlHarness::InitCapture()
{
    return InitCapture(m_control);
}

LONG ControlHarness::InitCapture(IDispatchEx* control)
{
    Result result;
    // Passes the one text argument "key"; Int returns -999999 for a result that is not a number.
    if (FAILED(CallByName(control, L"InitCapture", Arguments().Text(L"key"), &result)))
        throw std::runtime_error("InitCapture failed");
    return result.Int();
}

RecordedCall ControlHarness::CaptureShotAndWait(const std::wstring& name)
{
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    HRESULT hr = CallByName(m_control, L"Capture",
                            Arguments().Text(name).Int(0).Int(0).Int(0).Int(0).Int(16).Int(16), nullptr);
    // Pumps this thread's messages until the sink records a call or kEventWaitMs passes; a failed
    // Capture skips the wait.
    bool arrived = SUCCEEDED(hr) && PumpMessagesUntil([&] { return !sink->Calls().empty(); }, kEventWaitMs);
    // The first record is copied out before Unadvise and Release, since the records go with the
    // sink.
    RecordedCall call = arrived ? sink->Calls()[0] : RecordedCall{};
    Unadvise(cookie);
    sink->Release();
    if (!arrived)
        throw std::runtime_error("no capture event came");
    return call;
}
