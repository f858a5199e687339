// The ActiveX control under a COM client of ours, as Internet Explorer hosts it: the class
// factory, scripting by name through IDispatchEx, the page's address through the client site,
// events through the connection point on the client's own thread, and object safety.
#include <windows.h>
#include <dispex.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/base64_text.h"
#include "tests/plugin/control_harness.h"
#include "tests/plugin/report_gate.h"
#include "tests/plugin/started_threads.h"
#include "tests/plugin/utf8_text.h"

namespace {

const CLSID kScriptObjectClsid = {0x6C8C23B1, 0x0387, 0x444C, {0x81, 0x59, 0xAA, 0x12, 0x6D, 0xFE, 0xDC, 0x9F}};
const IID kControlIid = {0xDE25F669, 0xDAAA, 0x458C, {0x82, 0x1D, 0xBE, 0x11, 0xD0, 0x57, 0x1F, 0x9F}};
constexpr wchar_t kPageAddress[] = L"http://pages.example/capture.html?id=7";
// How long after the first start a test retries a refused Capture before it gives up on the bound
// passing.
constexpr ULONGLONG kBoundPassedWaitMs = kShortHoldingBoundMs + 60000;

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

// Another control of the class, advised and initialised, as a second page makes one.
struct SecondControl {
    explicit SecondControl(const ControlHarness& harness)
        : control(harness.CreateControl()), sink(ControlHarness::AdviseSink(control, cookie))
    {
        ControlHarness::InitCapture(control);
    }
    ~SecondControl()
    {
        control->Release();
        sink->Release();
    }
    SecondControl(const SecondControl&) = delete;
    SecondControl& operator=(const SecondControl&) = delete;

    IDispatchEx* control;
    DWORD cookie = 0;
    PageObject* sink;
};

class ActiveXControlTest : public testing::Test {
protected:
    explicit ActiveXControlTest(PluginBuild build = PluginBuild::Shipped) : m_harness(build) {}

    void ControlEngine(const EngineSettings& settings) { m_harness.ControlEngine(settings); }
    void SetPage(const std::wstring& address, const std::map<std::wstring, IDispatch*>& windowObjects = {})
    {
        m_harness.SetPage(address, windowObjects);
    }
    PageObject* AdviseSink(DWORD& cookie) { return m_harness.AdviseSink(cookie); }
    LONG InitCapture() { return m_harness.InitCapture(); }

    void Unadvise(DWORD cookie)
    {
        IConnectionPointContainer* container = nullptr;
        IConnectionPoint* point = nullptr;
        ASSERT_EQ(m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(kEventSourceIid, &point), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
        point->Release();
        container->Release();
    }

    void CaptureShot() { CaptureShot(m_control, L"shot.png"); }

    static void CaptureShot(IDispatchEx* control, const std::wstring& name)
    {
        ASSERT_EQ(CallCapture(control, name), S_OK);
    }

    // Capture of a 16 by 16 shot into "sonvikcapture" + the name; the exception's text goes to error.
    static HRESULT CallCapture(IDispatchEx* control, const std::wstring& name, std::wstring* error = nullptr)
    {
        return CallByName(control, L"Capture", Arguments().Text(name).Int(0).Int(0).Int(0).Int(0).Int(16).Int(16),
                          nullptr, error);
    }

    // The other control's capture of other.png: the engine starts once more, and the report
    // reaches that control, which had no event before.
    void ExpectCapturesForItself(const SecondControl& other)
    {
        const size_t starts = m_harness.StartCount();
        ControlEngine({});
        CaptureShot(other.control, L"other.png");
        ASSERT_EQ(m_harness.StartCount(), starts + 1);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !other.sink->Calls().empty(); }, kEventWaitMs));
        std::vector<RecordedCall> calls = other.sink->Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0].number, 1);
        ExpectShotPath(calls[0], L"other.png");
    }

    // The last argument of the event: the path of the picture CaptureShot saved.
    static void ExpectShotPath(const RecordedCall& call, const std::wstring& name = L"shot.png")
    {
        const std::wstring suffix = L"\\sonvikcapture" + name;
        ASSERT_EQ(call.args.size(), 8u);
        ASSERT_GE(call.args[7].text.size(), suffix.size());
        EXPECT_EQ(call.args[7].text.substr(call.args[7].text.size() - suffix.size()), suffix);
    }

    ControlHarness m_harness;
    PluginLibrary* m_library = &m_harness.Library();
    IClassFactory* m_factory = m_harness.Factory();
    IDispatchEx* m_control = m_harness.Control();
};

TEST_F(ActiveXControlTest, ClassFactoryServesOnlyTheControlWithoutAggregation)
{
    auto getClassObject = m_library->ExportAs<GetClassObjectFunction>("DllGetClassObject");
    IClassFactory* other = nullptr;
    EXPECT_EQ(getClassObject(kScriptObjectClsid, IID_IClassFactory, reinterpret_cast<void**>(&other)),
              CLASS_E_CLASSNOTAVAILABLE);
    IUnknown* aggregated = nullptr;
    EXPECT_EQ(m_factory->CreateInstance(m_control, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    for (const IID& iid : {IID_IDispatch, IID_IDispatchEx, kControlIid, IID_IOleObject, IID_IObjectSafety,
                           IID_IConnectionPointContainer, IID_IPersistPropertyBag}) {
        IUnknown* face = nullptr;
        EXPECT_EQ(m_control->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
        if (face)
            face->Release();
    }
}

TEST_F(ActiveXControlTest, LibraryCanUnloadOnlyWithoutLiveControlsOrLocks)
{
    auto canUnloadNow = m_library->ExportAs<CanUnloadNowFunction>("DllCanUnloadNow");
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    m_harness.ReleaseControl();
    m_control = nullptr;
    EXPECT_EQ(canUnloadNow(), S_OK);
    m_factory->LockServer(TRUE);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    m_factory->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ActiveXControlTest, MethodsAreFoundByNameAndUnknownNamesAreNot)
{
    for (const wchar_t* name : {L"Capture", L"InitCapture", L"InitParam", L"InitParamByBase64", L"GetVersion",
                                L"GetLocation", L"SavePicture", L"DeletePicture", L"GetCursorPosition"}) {
        BSTR member = ::SysAllocString(name);
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(m_control->GetDispID(member, fdexNameCaseSensitive, &id), S_OK) << name;
        BSTR back = nullptr;
        EXPECT_EQ(m_control->GetMemberName(id, &back), S_OK);
        EXPECT_STREQ(back, name);
        ::SysFreeString(back);
        ::SysFreeString(member);
    }
    BSTR unknown = ::SysAllocString(L"NoSuchMethod");
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(m_control->GetDispID(unknown, fdexNameCaseSensitive, &id), DISP_E_UNKNOWNNAME);
    ::SysFreeString(unknown);

    LPOLESTR caseless[] = {const_cast<LPOLESTR>(L"initcapture")};
    EXPECT_EQ(m_control->GetIDsOfNames(IID_NULL, caseless, 1, LOCALE_USER_DEFAULT, &id), S_OK);
}

TEST_F(ActiveXControlTest, EnumerationListsTheMethodTableInItsOrder)
{
    const std::vector<std::wstring> table = {L"Capture",       L"InitCapture",       L"InitParam",
                                             L"InitParamByBase64", L"GetVersion",    L"GetLocation",
                                             L"SavePicture",   L"DeletePicture",     L"GetCursorPosition"};
    std::vector<std::wstring> names;
    DISPID id = DISPID_STARTENUM;
    while (names.size() < table.size() && m_control->GetNextDispID(fdexEnumAll, id, &id) == S_OK) {
        BSTR name = nullptr;
        ASSERT_EQ(m_control->GetMemberName(id, &name), S_OK);
        names.emplace_back(name);
        ::SysFreeString(name);
    }

    EXPECT_EQ(names, table);
}

TEST_F(ActiveXControlTest, InitCaptureReturnsTheEnginesValue)
{
    ControlEngine({{"init_result", "7"}});

    EXPECT_EQ(InitCapture(), 7);
}

TEST_F(ActiveXControlTest, AValueThatIsNoTextEndsTheCallWithTheKitsConversionError)
{
    PageObject* object = PageObject::Create();
    std::wstring error;

    EXPECT_EQ(CallByName(m_control, L"InitCapture", Arguments().Object(object), nullptr, &error),
              DISP_E_EXCEPTION);
    EXPECT_FALSE(error.empty());
    object->Release();
}

TEST_F(ActiveXControlTest, PageAddressComesFromTheClientSitesDocument)
{
    SetPage(kPageAddress);
    InitCapture();
    InitCapture(); // the first load of the process sends no address

    std::string journal = m_harness.Journal();
    EXPECT_NE(journal.find("InitCaptureParamW\t103\thttp://pages.example/capture.html?id=7\n"), std::string::npos)
        << journal;
}

TEST_F(ActiveXControlTest, WithoutAClientSiteThePageAddressIsEmpty)
{
    InitCapture();
    InitCapture();

    EXPECT_NE(m_harness.Journal().find("InitCaptureParamW\t103\t\n"), std::string::npos);
}

TEST_F(ActiveXControlTest, EventReachesTheAdvisedSinkOnTheClientsThread)
{
    ControlEngine({{"report_from", "thread"}, {"report_delay_ms", "100"}});
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();

    CaptureShot();

    ASSERT_TRUE(PumpMessagesUntil([&] { return !sink->Calls().empty(); }, kEventWaitMs));
    RecordedCall call = sink->Calls()[0];
    EXPECT_EQ(call.name, L"onCaptureFinishedEx");
    EXPECT_EQ(call.threadId, ::GetCurrentThreadId());
    ASSERT_EQ(call.args.size(), 8u);
    EXPECT_EQ(call.args[0].number, 1);
    EXPECT_EQ(call.args[3].number, 16);
    EXPECT_EQ(call.args[4].number, 16);
    EXPECT_EQ(call.args[5].type, VT_BSTR);
    EXPECT_GE(call.args[6].text.size(), 40u);
    ExpectShotPath(call);
    sink->Release();
}

TEST_F(ActiveXControlTest, AnUnadvisedSinkReceivesNoMoreEvents)
{
    DWORD cookie = 0;
    DWORD otherCookie = 0;
    PageObject* sink = AdviseSink(cookie);
    PageObject* stillAdvised = AdviseSink(otherCookie);
    InitCapture();

    Unadvise(cookie);
    CaptureShot();

    ASSERT_TRUE(PumpMessagesUntil([&] { return !stillAdvised->Calls().empty(); }, kEventWaitMs));
    EXPECT_TRUE(sink->Calls().empty());
    sink->Release();
    stillAdvised->Release();
}

TEST_F(ActiveXControlTest, AFunctionStoredUnderTheEventsNameIsCalledWithTheEvent)
{
    PageObject* function = PageObject::Create();
    function->AcceptCalls(L"");
    ASSERT_EQ(PutByName(m_control, L"onCaptureFinishedEx", Arguments().Object(function)), S_OK);
    InitCapture();

    CaptureShot();

    ASSERT_TRUE(PumpMessagesUntil([&] { return !function->Calls().empty(); }, kEventWaitMs));
    EXPECT_EQ(function->Calls()[0].name, L"");
    EXPECT_EQ(function->Calls()[0].args.size(), 8u);
    function->Release();
}

// ---- the page's <param> elements and its onload handler ----

struct OnloadParamsCase {
    const char* name;
    std::map<std::wstring, std::wstring> params;
    bool listingBag;
    bool paramsFirst; // the container loads the parameters before it sets the client site
    bool called;
};

class ActiveXOnloadTest : public ActiveXControlTest, public testing::WithParamInterface<OnloadParamsCase> {};

// Runs the messages already posted to this thread.
void RunPostedMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

TEST_P(ActiveXOnloadTest, OnloadParamNamesTheWindowFunctionCalledWithTheScriptingObject)
{
    const OnloadParamsCase& step = GetParam();
    PageObject* pluginLoaded = PageObject::Create();
    pluginLoaded->AcceptCalls(L"");
    if (step.paramsFirst) {
        ASSERT_EQ(m_harness.LoadParams(step.params, step.listingBag), S_OK);
    }
    SetPage(kPageAddress, {{L"pluginLoaded", pluginLoaded}});
    if (!step.paramsFirst) {
        ASSERT_EQ(m_harness.LoadParams(step.params, step.listingBag), S_OK);
    }

    RunPostedMessages();
    RunPostedMessages();

    std::vector<RecordedCall> calls = pluginLoaded->Calls();
    pluginLoaded->Release();
    if (!step.called) {
        EXPECT_TRUE(calls.empty());
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, L"");
    EXPECT_EQ(calls[0].threadId, ::GetCurrentThreadId());
    ASSERT_EQ(calls[0].args.size(), 1u);
    ASSERT_EQ(calls[0].args[0].type, VT_DISPATCH);
    IDispatchEx* script = nullptr;
    ASSERT_EQ(calls[0].args[0].object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&script)), S_OK);
    Result location;
    EXPECT_EQ(CallByName(script, L"GetLocation", Arguments(), &location), S_OK);
    EXPECT_EQ(location.Text(), m_harness.Install().Folder());
    script->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Params, ActiveXOnloadTest,
    testing::Values(
        OnloadParamsCase{"ListedByTheBag", {{L"onload", L"pluginLoaded"}, {L"id", L"capture"}}, true, false, true},
        OnloadParamsCase{"AskedOfABagThatCannotList", {{L"onload", L"pluginLoaded"}}, false, false, true},
        OnloadParamsCase{"NameInCapitals", {{L"ONLOAD", L"pluginLoaded"}}, true, false, true},
        OnloadParamsCase{"ParamsBeforeTheSite", {{L"onload", L"pluginLoaded"}}, true, true, true},
        OnloadParamsCase{"NoSuchFunction", {{L"onload", L"notThere"}}, true, false, false},
        OnloadParamsCase{"NoOnload", {{L"id", L"capture"}}, true, false, false}),
    [](const testing::TestParamInfo<OnloadParamsCase>& info) { return info.param.name; });

// ---- which control receives the reports ----

// The engine reports from its own thread once the test lets it, after a second control has been
// made, advised, scripted and initialised during the first control's capture, as a second page would.
TEST_F(ActiveXControlTest, ReportGoesToTheCapturingControlWhileAnotherIsMadeAndInitialised)
{
    ReportGate gate(m_harness.Install().Folder());
    ControlEngine(HeldReport(gate));
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    CaptureShot();

    IDispatchEx* other = m_harness.CreateControl();
    DWORD otherCookie = 0;
    PageObject* otherSink = ControlHarness::AdviseSink(other, otherCookie);
    Result version;
    EXPECT_EQ(CallByName(other, L"GetVersion", Arguments(), &version), S_OK);
    ControlHarness::InitCapture(other);
    EXPECT_EQ(CallByName(other, L"InitParam", Arguments().Int(1).Int(5), nullptr), S_OK);
    gate.Release();

    ASSERT_TRUE(PumpMessagesUntil([&] { return !sink->Calls().empty() || !otherSink->Calls().empty(); },
                                  kEventWaitMs));
    EXPECT_TRUE(otherSink->Calls().empty());
    std::vector<RecordedCall> calls = sink->Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 8u);
    EXPECT_EQ(calls[0].args[0].number, 1);
    ExpectShotPath(calls[0]);
    other->Release();
    otherSink->Release();
    sink->Release();
}

// The engine reports from its own thread once the test lets it, after a second control's Capture
// has returned. That Capture reaches no engine and takes nothing of the report. Once the first
// has its report, the second captures for itself.
TEST_F(ActiveXControlTest, AnotherControlsCaptureWaitsUntilTheFirstHasItsReport)
{
    ReportGate gate(m_harness.Install().Folder());
    ControlEngine(HeldReport(gate));
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    SecondControl other(m_harness);

    CaptureShot();
    CaptureShot(other.control, L"other.png");
    EXPECT_EQ(m_harness.StartCount(), 1u);
    gate.Release();

    ASSERT_TRUE(PumpMessagesUntil([&] { return !sink->Calls().empty() || !other.sink->Calls().empty(); },
                                  kEventWaitMs));
    RunPostedMessages();
    EXPECT_TRUE(other.sink->Calls().empty());
    ASSERT_EQ(sink->Calls().size(), 1u);
    EXPECT_EQ(sink->Calls()[0].args[0].number, 1);
    ExpectShotPath(sink->Calls()[0]);

    ExpectCapturesForItself(other);
    EXPECT_EQ(sink->Calls().size(), 1u);
    sink->Release();
}

TEST_F(ActiveXControlTest, AControlReleasedDuringItsCaptureLeavesItsReportToNobody)
{
    ReportGate gate(m_harness.Install().Folder());
    ControlEngine(HeldReport(gate, {{"report_type", "2"}}));
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    std::set<DWORD> before = ThreadIds();
    CaptureShot();
    StartedThreads reportThread(before);
    ASSERT_EQ(reportThread.count(), 1u);
    IDispatchEx* other = m_harness.CreateControl();
    DWORD otherCookie = 0;
    PageObject* otherSink = ControlHarness::AdviseSink(other, otherCookie);
    m_harness.ReleaseControl();
    m_control = nullptr;
    gate.Release();

    ASSERT_TRUE(reportThread.WaitForAll(kEventWaitMs));
    RunPostedMessages();
    EXPECT_TRUE(sink->Calls().empty());
    EXPECT_TRUE(otherSink->Calls().empty());
    other->Release();
    otherSink->Release();
    sink->Release();
}

// The info texts of the events a sink has received.
std::vector<std::wstring> EventTexts(const PageObject* sink)
{
    std::vector<std::wstring> texts;
    for (const RecordedCall& call : sink->Calls())
        texts.push_back(call.args.size() == 8 ? call.args[5].text : L"(not an event)");
    return texts;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

// Control A is released while the engine's report of a picture file named for it is still to
// come; then controls B and C. B's Capture is refused until A's report has come, and A's picture
// reaches no one. B then captures; C's Capture is refused until B's report has come, which
// reaches B alone. C's own capture then reaches C.
TEST_F(ActiveXControlTest, ControlReleasedMidCaptureLeavesItsReportToNoOneAndEachLaterControlItsOwn)
{
    ReportGate aGate(m_harness.Install().Folder(), L"a report");
    ReportGate bGate(m_harness.Install().Folder(), L"b report");
    const std::wstring picture = m_harness.Install().Folder() + L"\\control a.png";
    WriteBytes(picture, std::string(60, 'p'));
    DWORD cookie = 0;
    PageObject* aSink = AdviseSink(cookie);
    InitCapture();
    SecondControl b(m_harness);
    SecondControl c(m_harness);

    ControlEngine(HeldReport(aGate, {{"report_type", "3"}, {"report_text", Narrow(picture)}, {"save", "0"}}));
    std::set<DWORD> before = ThreadIds();
    CaptureShot();
    StartedThreads aReport(before);
    ASSERT_EQ(aReport.count(), 1u);
    m_harness.ReleaseControl();
    m_control = nullptr;
    CaptureShot(b.control, L"b.png");
    EXPECT_EQ(m_harness.StartCount(), 1u);
    aGate.Release();
    ASSERT_TRUE(aReport.WaitForAll(kEventWaitMs));
    RunPostedMessages();
    EXPECT_TRUE(b.sink->Calls().empty());
    EXPECT_TRUE(c.sink->Calls().empty());

    ControlEngine(HeldReport(bGate, {{"report_type", "2"}, {"report_text", "b"}}));
    before = ThreadIds();
    CaptureShot(b.control, L"b.png");
    StartedThreads bReport(before);
    ASSERT_EQ(bReport.count(), 1u);
    ASSERT_EQ(m_harness.StartCount(), 2u);
    CaptureShot(c.control, L"c.png");
    EXPECT_EQ(m_harness.StartCount(), 2u);
    bGate.Release();
    ASSERT_TRUE(bReport.WaitForAll(kEventWaitMs));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !b.sink->Calls().empty(); }, kEventWaitMs));
    RunPostedMessages();
    EXPECT_EQ(EventTexts(b.sink), std::vector<std::wstring>{L"b"});
    EXPECT_TRUE(c.sink->Calls().empty());

    ExpectCapturesForItself(c);
    EXPECT_EQ(b.sink->Calls().size(), 1u);
    EXPECT_TRUE(aSink->Calls().empty());
    aSink->Release();
}

// The result type, info text, content and path of an event as its sink received it.
using EventFields = std::vector<std::wstring>;

std::vector<EventFields> EventsOf(const PageObject* sink)
{
    std::vector<EventFields> events;
    for (const RecordedCall& call : sink->Calls()) {
        if (call.args.size() != 8) {
            events.push_back({L"(not an event)"});
            continue;
        }
        events.push_back({std::to_wstring(static_cast<int>(call.args[0].number)), call.args[5].text,
                          call.args[6].text, call.args[7].text});
    }
    return events;
}

// What the engine reports for one of a control's two captures.
enum class CaptureReport { Text, File, SavedPicture };

struct TwoCapturesCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const TwoCapturesCase& row, std::ostream* out) { *out << row.name; }
    CaptureReport first;
    CaptureReport second;
};

class ActiveXTwoCapturesTest : public ActiveXControlTest, public testing::WithParamInterface<TwoCapturesCase> {
protected:
    // The engine's settings for the control's capture of stem + ".png", its report held by the
    // gate, and the event that report gives the control. The pictures' bytes differ with the
    // stem: a saved picture is a file the test puts at the capture's save path, a file report
    // names one in the installation's folder.
    std::pair<EngineSettings, EventFields> Report(CaptureReport report, const std::wstring& stem,
                                                  const ReportGate& gate) const
    {
        const std::string bytes(60, static_cast<char>(stem[0]));
        const std::wstring content = Widen(Base64(bytes));
        switch (report) {
        case CaptureReport::Text:
            return {HeldReport(gate, {{"report_type", "2"}, {"report_text", Narrow(stem)}}), {L"2", stem, L"", L""}};
        case CaptureReport::File: {
            const std::wstring file = m_harness.Install().Folder() + L"\\" + stem + L" page.png";
            WriteBytes(file, bytes);
            return {HeldReport(gate, {{"report_type", "3"}, {"report_text", Narrow(file)}, {"save", "0"}}),
                    {L"3", file, content, file}};
        }
        case CaptureReport::SavedPicture: {
            const std::wstring savePath = m_harness.WorkFolder() + L"sonvikcapture" + stem + L".png";
            WriteBytes(savePath, bytes);
            return {HeldReport(gate, {{"report_type", "1"}, {"save", "0"}}), {L"1", savePath, content, savePath}};
        }
        }
        return {};
    }
};

// A control captures twice, as a double click does, and the engine holds both reports. Each
// report is the control's event of its own capture, in order, a saved picture read from that
// capture's path. Until the second report has come another control's Capture reaches no engine.
TEST_P(ActiveXTwoCapturesTest, EachReportGivesTheControlTheEventOfItsOwnCaptureInOrder)
{
    ReportGate firstGate(m_harness.Install().Folder(), L"first report");
    ReportGate secondGate(m_harness.Install().Folder(), L"second report");
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    SecondControl other(m_harness);
    const auto [firstSettings, firstEvent] = Report(GetParam().first, L"first", firstGate);
    const auto [secondSettings, secondEvent] = Report(GetParam().second, L"second", secondGate);

    ControlEngine(firstSettings);
    std::set<DWORD> before = ThreadIds();
    CaptureShot(m_control, L"first.png");
    StartedThreads firstReport(before);
    ASSERT_EQ(firstReport.count(), 1u);
    ControlEngine(secondSettings);
    before = ThreadIds();
    CaptureShot(m_control, L"second.png");
    StartedThreads secondReport(before);
    ASSERT_EQ(secondReport.count(), 1u);

    firstGate.Release();
    ASSERT_TRUE(firstReport.WaitForAll(kEventWaitMs));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !sink->Calls().empty(); }, kEventWaitMs));
    CaptureShot(other.control, L"other.png");
    EXPECT_EQ(m_harness.StartCount(), 2u);

    secondGate.Release();
    ASSERT_TRUE(secondReport.WaitForAll(kEventWaitMs));
    ASSERT_TRUE(PumpMessagesUntil([&] { return sink->Calls().size() >= 2; }, kEventWaitMs));
    RunPostedMessages();
    EXPECT_EQ(EventsOf(sink), (std::vector<EventFields>{firstEvent, secondEvent}));
    EXPECT_TRUE(other.sink->Calls().empty());

    // Both reports are in: the other control captures for itself.
    ExpectCapturesForItself(other);
    sink->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ActiveXTwoCapturesTest,
    testing::Values(TwoCapturesCase{"TextThenFile", CaptureReport::Text, CaptureReport::File},
                    TwoCapturesCase{"TwoSavedPictures", CaptureReport::SavedPicture, CaptureReport::SavedPicture},
                    // The file report sets the save path the control's picture methods use; the
                    // saved picture is still read from its own capture's path.
                    TwoCapturesCase{"FileThenSavedPicture", CaptureReport::File, CaptureReport::SavedPicture}),
    [](const testing::TestParamInfo<TwoCapturesCase>& info) { return info.param.name; });

// The engine's start throws: the page gets the engine's exception, and its capture leaves the
// record, so another control captures at once.
TEST_F(ActiveXControlTest, StartThatThrowsLeavesTheEngineFree)
{
    ControlEngine({{"throw", "1"}});
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    SecondControl other(m_harness);

    std::wstring error;
    EXPECT_EQ(CallCapture(m_control, L"shot.png", &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error, L"the stand-in engine fails as told");
    ASSERT_EQ(m_harness.StartCount(), 1u);

    ExpectCapturesForItself(other);
    RunPostedMessages();
    EXPECT_TRUE(sink->Calls().empty());
    sink->Release();
}

struct BoundCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const BoundCase& row, std::ostream* out) { *out << row.name; }
    // Meanwhile the first control captures again every third of the bound (a page that captures
    // every 40 s, scaled), each report held by the engine behind the first.
    bool holderCapturesMeanwhile;
    // The engine asks for the clipboard before it makes the first control's first report.
    bool firstAsksForTheClipboard;
};

// On the tests' build of the library, whose holding refuses other controls for a few seconds only.
class ActiveXHoldingBoundTest : public ActiveXControlTest, public testing::WithParamInterface<BoundCase> {
protected:
    ActiveXHoldingBoundTest() : ActiveXControlTest(PluginBuild::ShortHoldingBound) {}
};

// The first control's first report is held until after the bound. Another control's Capture is
// refused until the bound has passed since the holding began, whatever the first control captured
// meanwhile; then it is let in, and every capture of the first control is given up. Their
// reports, and the clipboard request before them, reach no control, and the control let in
// receives its own report alone. A third control is refused until that report has come.
TEST_P(ActiveXHoldingBoundTest, AControlLetInPastTheBoundReceivesItsOwnReportAlone)
{
    const BoundCase& row = GetParam();
    ReportGate lateGate(m_harness.Install().Folder(), L"late report");
    ReportGate otherGate(m_harness.Install().Folder(), L"other report");
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    SecondControl other(m_harness);
    SecondControl third(m_harness);
    EngineSettings lateReport = HeldReport(lateGate, {{"report_type", "2"}, {"report_text", "late"}});
    if (row.firstAsksForTheClipboard)
        lateReport["clipboard_request"] = "1";
    const EngineSettings againReport = {{"report_type", "2"}, {"report_text", "again"}, {"report_from", "thread"}};
    const EngineSettings otherReport = HeldReport(otherGate, {{"report_type", "2"}, {"report_text", "other"}});

    ControlEngine(lateReport);
    std::set<DWORD> before = ThreadIds();
    const ULONGLONG began = ::GetTickCount64();
    CaptureShot();
    size_t starts = 1;
    ASSERT_EQ(m_harness.StartCount(), starts);

    ULONGLONG nextCaptureOfFirst = began + kShortHoldingBoundMs / 3;
    for (;;) {
        if (row.holderCapturesMeanwhile && ::GetTickCount64() >= nextCaptureOfFirst) {
            ControlEngine(againReport);
            CaptureShot();
            ASSERT_EQ(m_harness.StartCount(), ++starts);
            nextCaptureOfFirst += kShortHoldingBoundMs / 3;
        }
        ControlEngine(otherReport);
        CaptureShot(other.control, L"other.png");
        if (m_harness.StartCount() > starts)
            break;
        ASSERT_LT(::GetTickCount64() - began, kBoundPassedWaitMs) << "the other control was never accepted";
        PumpMessagesUntil([] { return false; }, 100);
    }
    EXPECT_GE(::GetTickCount64() - began, kShortHoldingBoundMs);
    ++starts;
    ControlEngine({{"report_type", "2"}, {"report_text", "third"}});
    CaptureShot(third.control, L"third.png");
    EXPECT_EQ(m_harness.StartCount(), starts);
    StartedThreads reportThreads(before);
    ASSERT_EQ(reportThreads.count(), starts);

    lateGate.Release();
    otherGate.Release();
    ASSERT_TRUE(reportThreads.WaitForAll(kEventWaitMs));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !other.sink->Calls().empty(); }, kEventWaitMs));
    RunPostedMessages();
    EXPECT_EQ(EventTexts(other.sink), std::vector<std::wstring>{L"other"});
    EXPECT_TRUE(sink->Calls().empty());
    EXPECT_TRUE(third.sink->Calls().empty());

    ExpectCapturesForItself(third);
    sink->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ActiveXHoldingBoundTest,
    testing::Values(BoundCase{"FirstStartOnly", false, false}, BoundCase{"FirstCapturesEveryThirdOfTheBound", true, false},
                    BoundCase{"FirstAsksForTheClipboard", false, true}),
    [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

// What comes once the bound has passed while the first control's first report is still to come.
enum class PastTheBound {
    HolderCapturesAgain,
    // And another control is let in between the holder's two reports.
    HolderCapturesAgainThenAnotherControlIsLetIn,
    // Another control's Capture whose name the plug-in refuses.
    AnotherControlSendsARefusedName,
};

struct PastTheBoundCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const PastTheBoundCase& row, std::ostream* out) { *out << row.name; }
    PastTheBound then;
};

class ActiveXPastTheBoundTest : public ActiveXControlTest, public testing::WithParamInterface<PastTheBoundCase> {
protected:
    ActiveXPastTheBoundTest() : ActiveXControlTest(PluginBuild::ShortHoldingBound) {}
};

// Neither the holder's own capture past the bound nor another control's refused name gives
// anything up: the holder receives each of its reports. A control let in past the bound gives up
// the holder's captures still to be reported: their reports reach no control, and the control let
// in receives its own alone.
TEST_P(ActiveXPastTheBoundTest, TheHoldersReportsReachItUntilAnotherControlIsLetIn)
{
    const PastTheBound then = GetParam().then;
    ReportGate firstGate(m_harness.Install().Folder(), L"first report");
    ReportGate secondGate(m_harness.Install().Folder(), L"second report");
    ReportGate otherGate(m_harness.Install().Folder(), L"other report");
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    SecondControl other(m_harness);

    ControlEngine(HeldReport(firstGate, {{"report_type", "2"}, {"report_text", "first"}}));
    std::set<DWORD> before = ThreadIds();
    CaptureShot(m_control, L"first.png");
    const ULONGLONG accepted = ::GetTickCount64();
    // The pump wakes for messages alone: it is given a tenth of a second at a time.
    while (::GetTickCount64() - accepted < kShortHoldingBoundMs)
        PumpMessagesUntil([] { return false; }, 100);
    size_t starts = 1;
    if (then == PastTheBound::AnotherControlSendsARefusedName) {
        CaptureShot(other.control, L"..\\other.png");
    } else {
        ControlEngine(HeldReport(secondGate, {{"report_type", "2"}, {"report_text", "second"}}));
        CaptureShot(m_control, L"second.png");
        ++starts;
    }
    ASSERT_EQ(m_harness.StartCount(), starts);

    firstGate.Release();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !sink->Calls().empty(); }, kEventWaitMs));
    EXPECT_EQ(EventTexts(sink), std::vector<std::wstring>{L"first"});
    std::vector<std::wstring> holderTexts{L"first"};
    std::vector<std::wstring> otherTexts;
    if (then == PastTheBound::HolderCapturesAgain)
        holderTexts.push_back(L"second");
    if (then == PastTheBound::HolderCapturesAgainThenAnotherControlIsLetIn) {
        ControlEngine(HeldReport(otherGate, {{"report_type", "2"}, {"report_text", "other"}}));
        CaptureShot(other.control, L"other.png");
        ASSERT_EQ(m_harness.StartCount(), ++starts);
        otherTexts.push_back(L"other");
    }
    StartedThreads reportThreads(before);
    secondGate.Release();
    otherGate.Release();
    ASSERT_TRUE(reportThreads.WaitForAll(kEventWaitMs));
    ASSERT_TRUE(PumpMessagesUntil([&] { return sink->Calls().size() >= holderTexts.size() &&
                                               other.sink->Calls().size() >= otherTexts.size(); },
                                  kEventWaitMs));
    RunPostedMessages();
    EXPECT_EQ(EventTexts(sink), holderTexts);
    EXPECT_EQ(EventTexts(other.sink), otherTexts);

    if (otherTexts.empty())
        ExpectCapturesForItself(other);
    sink->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Then, ActiveXPastTheBoundTest,
    testing::Values(PastTheBoundCase{"HolderCapturesAgain", PastTheBound::HolderCapturesAgain},
                    PastTheBoundCase{"HolderCapturesAgainThenAnotherControlIsLetIn",
                                     PastTheBound::HolderCapturesAgainThenAnotherControlIsLetIn},
                    PastTheBoundCase{"AnotherControlSendsARefusedName", PastTheBound::AnotherControlSendsARefusedName}),
    [](const testing::TestParamInfo<PastTheBoundCase>& info) { return info.param.name; });

// ---- page objects that fail ----

// How the page's object is reached from a queued call.
enum class PageRoad { Sink, StoredFunction, Onload };

struct PageFailureCase {
    const char* name;
    PageRoad road;
    bool throwsNumber; // else a runtime error: neither is an error of the kit's
};

class ActiveXPageFailureTest : public ActiveXControlTest, public testing::WithParamInterface<PageFailureCase> {};

// Whatever leaves a queued call would cross the control's window procedure into this pump.
TEST_P(ActiveXPageFailureTest, ExceptionOfAPageObjectStaysInThePlugin)
{
    const PageFailureCase& step = GetParam();
    auto raise = [throwsNumber = step.throwsNumber] {
        if (throwsNumber)
            throw 7;
        throw std::runtime_error("the page fails");
    };
    DWORD failingCookie = 0;
    PageObject* failing = nullptr;
    if (step.road == PageRoad::Sink) {
        failing = AdviseSink(failingCookie);
    } else {
        failing = PageObject::Create();
        failing->AcceptCalls(L"");
    }
    failing->RaiseAfterCalls(raise);
    if (step.road == PageRoad::StoredFunction) {
        ASSERT_EQ(PutByName(m_control, L"onCaptureFinishedEx", Arguments().Object(failing)), S_OK);
    }
    if (step.road == PageRoad::Onload) {
        SetPage(kPageAddress, {{L"pluginLoaded", failing}});
        ASSERT_EQ(m_harness.LoadParams({{L"onload", L"pluginLoaded"}}, true), S_OK);
    }
    DWORD cookie = 0;
    PageObject* sink = AdviseSink(cookie);
    InitCapture();
    CaptureShot();

    ASSERT_TRUE(PumpMessagesUntil([&] { return !failing->Calls().empty() && !sink->Calls().empty(); },
                                  kEventWaitMs));
    EXPECT_EQ(failing->Calls().size(), 1u);
    ASSERT_EQ(sink->Calls().size(), 1u);
    EXPECT_EQ(sink->Calls()[0].args.size(), 8u);
    sink->Release();
    failing->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ActiveXPageFailureTest,
    testing::Values(PageFailureCase{"SinkThrowsARuntimeError", PageRoad::Sink, false},
                    PageFailureCase{"SinkThrowsANumber", PageRoad::Sink, true},
                    PageFailureCase{"StoredFunctionThrowsARuntimeError", PageRoad::StoredFunction, false},
                    PageFailureCase{"StoredFunctionThrowsANumber", PageRoad::StoredFunction, true},
                    PageFailureCase{"OnloadThrowsARuntimeError", PageRoad::Onload, false},
                    PageFailureCase{"OnloadThrowsANumber", PageRoad::Onload, true}),
    [](const testing::TestParamInfo<PageFailureCase>& info) { return info.param.name; });

TEST_F(ActiveXControlTest, ConnectionPointIsOnlyForTheEventSource)
{
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(kEventSourceIid, &point), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(::IsEqualIID(iid, kEventSourceIid));
    point->Release();
    container->Release();
}

TEST_F(ActiveXControlTest, ObjectSafetyIsOfferedForTheScriptingInterfaces)
{
    IObjectSafety* safety = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    const DWORD both = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    for (const IID& iid : {IID_IDispatch, IID_IDispatchEx}) {
        DWORD supported = 0;
        DWORD enabled = 0;
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, both, both), S_OK);
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
        EXPECT_EQ(supported, both);
        EXPECT_EQ(enabled, both);
    }
    DWORD supported = 0;
    DWORD enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IPersistStream, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 0x10, 0x10), E_FAIL);
    safety->Release();
}

TEST_F(ActiveXControlTest, ControlReportsItsClassAndMiscStatus)
{
    IOleObject* object = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
    CLSID clsid{};
    EXPECT_EQ(object->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(::IsEqualCLSID(clsid, kControlClsid));
    DWORD status = 0;
    EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    object->Release();
}

} // namespace
