// A COM client of the ActiveX control, as Internet Explorer hosts it: on a single-threaded
// apartment, the control created through the class factory of a private installation, with the
// stand-in engine's journal and control file in the installation's folder and a profile folder
// of its own, which the plug-in takes as its work folder.
#pragma once

#include <windows.h>
#include <dispex.h>

#include <map>
#include <memory>
#include <string>

#include "tests/plugin/com_call.h"
#include "tests/plugin/com_page.h"
#include "tests/plugin/plugin_install.h"
#include "tests/plugin/plugin_library.h"
#include "tests/plugin/stand_in_engine.h"

extern const CLSID kControlClsid;
extern const IID kEventSourceIid;
constexpr DWORD kEventWaitMs = 10000;

class ControlHarness {
public:
    explicit ControlHarness(PluginBuild build = PluginBuild::Shipped);
    ~ControlHarness();
    ControlHarness(const ControlHarness&) = delete;
    ControlHarness& operator=(const ControlHarness&) = delete;

    // Writes the stand-in engine's control file.
    void ControlEngine(const EngineSettings& settings) const;
    std::string Journal() const;
    // The engine's StartScreenCaptureW calls so far.
    size_t StartCount() const;

    // Gives the control a client site whose page is at the address, with the window's objects.
    void SetPage(const std::wstring& address, const std::map<std::wstring, IDispatch*>& windowObjects = {});
    // Hands the control the page's <param> elements, as a browser does after the client site.
    HRESULT LoadParams(const std::map<std::wstring, std::wstring>& params, bool listingBag);
    // Advises a sink that answers the event by name; the caller releases it.
    PageObject* AdviseSink(DWORD& cookie);
    // The same on another control.
    static PageObject* AdviseSink(IDispatchEx* control, DWORD& cookie);
    void Unadvise(DWORD cookie);

    LONG InitCapture();
    // The same on another control.
    static LONG InitCapture(IDispatchEx* control);
    // Captures into "sonvikcapture" + the name and waits for the event on this thread.
    RecordedCall CaptureShotAndWait(const std::wstring& name = L"shot.png");

    const PluginInstall& Install() const { return m_install; }
    // The plug-in's work folder (its profile folder here), with a trailing backslash.
    std::wstring WorkFolder() const { return m_profile + L"\\"; }
    PluginLibrary& Library() { return *m_library; }
    IClassFactory* Factory() const { return m_factory; }
    IDispatchEx* Control() const { return m_control; }
    // Another control of the class, as a further element of a page makes one; the caller releases it.
    IDispatchEx* CreateControl() const;
    // Lets go of the control early.
    void ReleaseControl();

private:
    PluginInstall m_install;
    std::unique_ptr<PluginLibrary> m_library;
    std::wstring m_profile;
    std::wstring m_journal;
    std::wstring m_engineControl;
    IClassFactory* m_factory = nullptr;
    IDispatchEx* m_control = nullptr;
    bool m_comInitialised = false;
};
