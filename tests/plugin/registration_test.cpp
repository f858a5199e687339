// Registration of the plug-in library for real in the Wine prefix's registry: every key and value
// the two registry scripts write, the allowed domains, unregistration, per-user installation and
// the registered type library.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "tests/plugin/com_call.h"
#include "tests/plugin/plugin_install.h"
#include "tests/plugin/plugin_library.h"

namespace {

// WrittenEntries uses this in place of a path; RegistrationWritesTheEntry swaps it for
// LibraryPath(), because each installation lives in a different folder.
constexpr wchar_t kModule[] = L"%MODULE%"; // stands for the installed library's path
// Relative to HKEY_CLASSES_ROOT; the GUID is the same as kClsid and kControlClsid.
constexpr wchar_t kClsidKey[] = L"CLSID\\{193db953-2868-42a8-aad7-3fb7a8f264a2}";
// Under HKEY_LOCAL_MACHINE; its iexplore subkey holds Count, and AllowedDomains holds one subkey
// per domain.
constexpr wchar_t kStatsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\{193db953-2868-42a8-aad7-3fb7a8f264a2}";
constexpr wchar_t kPreApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\PreApproved\\{193db953-2868-42a8-aad7-3fb7a8f264a2}";
constexpr wchar_t kAllowedDomainsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\{193db953-2868-42a8-aad7-3fb7a8f264a2}"
    L"\\iexplore\\AllowedDomains";
// Under HKEY_LOCAL_MACHINE, even for per-user installs, as PerUserInstallTest expects; its Path
// value names the library.
constexpr wchar_t kMozillaPluginKey[] = L"Software\\MozillaPlugins\\@rtvos.example/TuraVekCapture_x86_64";
constexpr wchar_t kAppId[] = L"{B415CD14-B45D-4BCA-B552-B06175C38606}";
constexpr wchar_t kLibId[] = L"{AB8500C3-454E-464D-BAD3-9B608D6123A8}";
constexpr wchar_t kClsid[] = L"{193db953-2868-42a8-aad7-3fb7a8f264a2}";

// The binary form of kClsid, for comparing with what CLSIDFromProgID returns and for looking up
// the coclass in the type library.
const CLSID kControlClsid = {0x193DB953, 0x2868, 0x42A8, {0xAA, 0xD7, 0x3F, 0xB7, 0xA8, 0xF2, 0x64, 0xA2}};
// The binary form of kLibId, loaded with LoadRegTypeLib as version 1.0, LCID 0x0409.
const GUID kLibraryId = {0xAB8500C3, 0x454E, 0x464D, {0xBA, 0xD3, 0x9B, 0x60, 0x8D, 0x61, 0x23, 0xA8}};

// Any failure to open with read access counts as absent, whether the key is missing or access is
// denied.
bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Gives nullopt when the value is missing, is not REG_SZ, or does not fit 1024 characters; the
// size argument is in bytes, and RegGetValueW terminates the returned string.
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& path, const wchar_t* name)
{
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (::RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

// Gives nullopt when the value is missing or is not a REG_DWORD, so a text value never reads as a
// number.
std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& path, const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(root, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Gives an empty list both for a missing key and for one without subkeys, so callers check
// KeyExists separately where that matters.
std::vector<std::wstring> Subkeys(HKEY root, const std::wstring& path)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    // Stops at the first non-success, normally ERROR_NO_MORE_ITEMS; names come in registry order,
    // which is why callers sort before comparing several.
    for (DWORD index = 0;; ++index) {
        // Reset each pass, because RegEnumKeyExW overwrites it with the name's length; 256 covers
        // the 255-character limit on key names.
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    ::RegCloseKey(key);
    return names;
}

std::wstring Join(const std::wstring& path, const wchar_t* child)
{
    // A null child gives the path unchanged; Join(L"AppID", kAppId) gives AppID\{B415CD14-...}.
    return child ? path + L"\\" + child : path;
}

// One key, or one of its values, that registration writes.
struct RegistryEntry {
    // HKEY_CLASSES_ROOT or HKEY_LOCAL_MACHINE in the table.
    HKEY root;
    std::wstring path;
    const wchar_t* valueName; // nullptr: the default value
    const wchar_t* text;      // nullptr: a DWORD value, or the key alone when number is absent
    // When set, the entry is checked as a DWORD of this value, ahead of text.
    std::optional<DWORD> number;
};

// Lets test output name a failing row by path and value name; each wide character is narrowed one
// by one, which is exact only for ASCII.
std::ostream& operator<<(std::ostream& out, const RegistryEntry& entry)
{
    std::wstring path = entry.path;
    return out << std::string(path.begin(), path.end()) << " "
               << (entry.valueName ? std::string(entry.valueName, entry.valueName + wcslen(entry.valueName))
                                   : std::string("(default)"));
}

// Rows with neither text nor number only require the key to exist. An empty text, as in Extension,
// still requires the value to be present, because ReadText gives nullopt for a missing value.
std::vector<RegistryEntry> WrittenEntries()
{
    const HKEY cr = HKEY_CLASSES_ROOT;
    const HKEY lm = HKEY_LOCAL_MACHINE;
    const std::wstring clsid = kClsidKey;
    const std::wstring mime = L"MIME\\Database\\Content Type\\application/x-sonvikcaptureTURAVEK";
    return {
        {cr, Join(L"AppID", kAppId), nullptr, L"FireBreathWin", {}},
        {cr, L"AppID\\npTuraVekCapture.dll", L"AppID", kAppId, {}},
        {cr, L"RTVos.TuraVekCapture.1", nullptr, L"TuraVekCapture for Browser", {}},
        {cr, L"RTVos.TuraVekCapture.1\\CLSID", nullptr, kClsid, {}},
        {cr, L"RTVos.TuraVekCapture", nullptr, L"TuraVekCapture for Browser", {}},
        {cr, L"RTVos.TuraVekCapture\\CLSID", nullptr, kClsid, {}},
        {cr, L"RTVos.TuraVekCapture\\CurVer", nullptr, L"RTVos.TuraVekCapture.1", {}},
        {cr, clsid, nullptr, L"TuraVekCapture for Browser", {}},
        {cr, clsid, L"AppID", kAppId, {}},
        {cr, clsid + L"\\ProgID", nullptr, L"RTVos.TuraVekCapture.1", {}},
        {cr, clsid + L"\\VersionIndependentProgID", nullptr, L"RTVos.TuraVekCapture", {}},
        {cr, clsid + L"\\Programmable", nullptr, nullptr, {}},
        {cr, clsid + L"\\InprocServer32", nullptr, kModule, {}},
        {cr, clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment", {}},
        {cr, clsid + L"\\Control", nullptr, nullptr, {}},
        {cr, clsid + L"\\MiscStatus", nullptr, L"0", {}},
        {cr, clsid + L"\\MiscStatus\\1", nullptr, L"131473", {}},
        {cr, clsid + L"\\TypeLib", nullptr, kLibId, {}},
        {cr, clsid + L"\\Version", nullptr, L"1", {}},
        {cr, mime, nullptr, L"TuraVekCapture for Browser", {}},
        {cr, mime, L"Extension", L"", {}},
        {cr, mime, L"CLSID", kClsid, {}},
        {lm, kPreApprovedKey, nullptr, nullptr, {}},
        {lm, kStatsKey, nullptr, nullptr, {}},
        {lm, std::wstring(kStatsKey) + L"\\iexplore", L"Count", nullptr, 0},
        {lm, kAllowedDomainsKey, nullptr, nullptr, {}},
        {lm, kMozillaPluginKey, L"Path", kModule, {}},
    };
}

// Keys that registration writes and unregistration removes.
std::vector<std::pair<HKEY, std::wstring>> RemovedKeys()
{
    const HKEY cr = HKEY_CLASSES_ROOT;
    const HKEY lm = HKEY_LOCAL_MACHINE;
    // Top-level keys only: deleting one takes its subkeys along, so AllowedDomains is covered by
    // kStatsKey.
    return {
        {cr, Join(L"AppID", kAppId)},
        {cr, L"AppID\\npTuraVekCapture.dll"},
        {cr, L"RTVos.TuraVekCapture.1"},
        {cr, L"RTVos.TuraVekCapture"},
        {cr, kClsidKey},
        {cr, L"MIME\\Database\\Content Type\\application/x-sonvikcaptureTURAVEK"},
        {lm, kPreApprovedKey},
        {lm, kStatsKey},
        {lm, kMozillaPluginKey},
    };
}

// The NoRemove keys: unregistration leaves them.
std::vector<std::pair<HKEY, std::wstring>> KeptKeys()
{
    const HKEY cr = HKEY_CLASSES_ROOT;
    const HKEY lm = HKEY_LOCAL_MACHINE;
    // Parents shared with other registrations; they must survive unregistration.
    return {
        {cr, L"CLSID"},
        {cr, L"AppID"},
        {cr, L"MIME\\Database\\Content Type"},
        {lm, L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\PreApproved"},
        {lm, L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats"},
        {lm, L"Software\\MozillaPlugins"},
    };
}

// One registration shared by the table of written entries.
class RegisteredEntryTest : public testing::TestWithParam<RegistryEntry> {
protected:
    // Runs once before all rows, so every row checks the same registration instead of registering
    // again for each row.
    static void SetUpTestSuite()
    {
        s_install = std::make_unique<PluginInstall>();
        s_library = std::make_unique<PluginLibrary>(*s_install);
        // Stored, not asserted: each row asserts it first, so a failed registration shows in every
        // row rather than as checks against a stale registry.
        s_registerResult = s_library->RegisterServer();
    }
    static void TearDownTestSuite()
    {
        // The library is still loaded here, so its export can run. It is freed before the
        // installation, because a loaded DLL's file cannot be deleted with its folder.
        s_library->UnregisterServer();
        s_library.reset();
        s_install.reset();
    }

    static std::unique_ptr<PluginInstall> s_install;
    static std::unique_ptr<PluginLibrary> s_library;
    static HRESULT s_registerResult;
};

std::unique_ptr<PluginInstall> RegisteredEntryTest::s_install;
std::unique_ptr<PluginLibrary> RegisteredEntryTest::s_library;
// E_FAIL until SetUpTestSuite succeeds, so rows fail at their first assertion if registration
// never ran.
HRESULT RegisteredEntryTest::s_registerResult = E_FAIL;

TEST_P(RegisteredEntryTest, RegistrationWritesTheEntry)
{
    ASSERT_EQ(s_registerResult, S_OK);
    const RegistryEntry& entry = GetParam();
    // For rows that only name a key, this is the whole check.
    ASSERT_TRUE(KeyExists(entry.root, entry.path));
    // Checked before text, because the Count row has null text and a number.
    if (entry.number) {
        EXPECT_EQ(ReadNumber(entry.root, entry.path, entry.valueName), entry.number);
    } else if (entry.text) {
        // Compares content rather than pointers, so only the kModule row is swapped for the
        // installation's library path.
        std::wstring expected = entry.text == std::wstring(kModule) ? s_install->LibraryPath() : entry.text;
        EXPECT_EQ(ReadText(entry.root, entry.path, entry.valueName), expected);
    }
}

// One test per row, all sharing the single registration made in SetUpTestSuite.
INSTANTIATE_TEST_SUITE_P(BothScripts, RegisteredEntryTest, testing::ValuesIn(WrittenEntries()));

// Each test gets its own installation folder, and TearDown unregisters even when an ASSERT ended
// the test early.
class RegistrationTest : public testing::Test {
protected:
    // Uses a temporary PluginLibrary, because the test's own is a local that is already destroyed;
    // UnregistrationOfANeverRegisteredLibrarySucceeds expects this to work even without a
    // registration.
    void TearDown() override { PluginLibrary(m_install).UnregisterServer(); }

    PluginInstall m_install;
};

TEST_F(RegistrationTest, ProgIdsLeadToTheControlClass)
{
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);

    // The version-independent ProgID reaches the class through CurVer, and the versioned one
    // reaches it directly; both must give kControlClsid.
    for (const wchar_t* progId : {L"RTVos.TuraVekCapture", L"RTVos.TuraVekCapture.1"}) {
        CLSID clsid{};
        ASSERT_EQ(::CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(::IsEqualCLSID(clsid, kControlClsid));
    }
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"RTVos.TuraVekCapture\\CurVer", nullptr), L"RTVos.TuraVekCapture.1");
}

TEST_F(RegistrationTest, CreatingTheProgIdsClassGivesTheControlWithWorkingMethods)
{
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);
    // CoCreateInstance needs COM on this thread; an apartment matches the ThreadingModel Apartment
    // that registration writes under InprocServer32.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID clsid{};
    ASSERT_EQ(::CLSIDFromProgID(L"RTVos.TuraVekCapture", &clsid), S_OK);

    IDispatchEx* control = nullptr;
    ASSERT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatchEx,
                                 reinterpret_cast<void**>(&control)),
              S_OK);
    Result location;
    EXPECT_EQ(CallByName(control, L"GetLocation", Arguments(), &location), S_OK);
    // Folder() has no trailing backslash, so the control must report its location without one as
    // well.
    EXPECT_EQ(location.Text(), m_install.Folder());
    Result version;
    EXPECT_EQ(CallByName(control, L"GetVersion", Arguments(), &version), S_OK);
    EXPECT_EQ(version.Text(), L"1.0.0.0");

    // Released before CoUninitialize, because the object belongs to this thread's COM apartment.
    control->Release();
    ::CoUninitialize();
}

// No settings file is written, so registration has no domain list to read.
TEST_F(RegistrationTest, WithoutAllowedDomainsTheStatsKeyHasCountZeroAndAnEmptyDomainList)
{
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);

    EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, std::wstring(kStatsKey) + L"\\iexplore", L"Count"), 0u);
    // Needed because Subkeys gives an empty list for a missing key as well.
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAllowedDomainsKey));
    EXPECT_TRUE(Subkeys(HKEY_LOCAL_MACHINE, kAllowedDomainsKey).empty());
}

// settings becomes serverset.ini; domains lists the expected subkeys in sorted order, because the
// test sorts what it reads.
struct AllowedDomainsCase {
    const char* settings;
    std::vector<std::wstring> domains;
};

class AllowedDomainsTest : public testing::TestWithParam<AllowedDomainsCase> {
protected:
    // Same cleanup as RegistrationTest: a fresh library unregisters after every case.
    void TearDown() override { PluginLibrary(m_install).UnregisterServer(); }

    PluginInstall m_install;
};

TEST_P(AllowedDomainsTest, RegistrationWritesOneSubkeyPerListedDomain)
{
    // Written before RegisterServer. ReRegistrationReplacesTheDomainListOfAnEarlierOne shows that
    // settings are read at each registration, not when the library is loaded.
    m_install.WriteSettings(GetParam().settings);
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);

    std::vector<std::wstring> domains = Subkeys(HKEY_LOCAL_MACHINE, kAllowedDomainsKey);
    std::sort(domains.begin(), domains.end());
    EXPECT_EQ(domains, GetParam().domains);
}

// A file without alloweddomains and an empty list both give no subkeys. Items are split on commas,
// trimmed, and empty ones skipped, so "a.example, b.example ,,c.example" gives three. A name
// containing a backslash, which would form a nested key path, is left out while ok.example stays.
INSTANTIATE_TEST_SUITE_P(
    Settings, AllowedDomainsTest,
    testing::Values(
        AllowedDomainsCase{"[set]\r\nversion=2.0.0.1\r\n", {}},
        AllowedDomainsCase{"[set]\r\nalloweddomains=\r\n", {}},
        AllowedDomainsCase{"[set]\r\nalloweddomains=pages.example\r\n", {L"pages.example"}},
        AllowedDomainsCase{"[set]\r\nalloweddomains=a.example, b.example ,,c.example\r\n",
                           {L"a.example", L"b.example", L"c.example"}},
        AllowedDomainsCase{"[set]\r\nalloweddomains=ok.example,bad\\nested\r\n", {L"ok.example"}}));

TEST_F(RegistrationTest, ReRegistrationReplacesTheDomainListOfAnEarlierOne)
{
    // The settings are rewritten between the two registrations on one loaded library, so the
    // second registration must read them again.
    m_install.WriteSettings("[set]\r\nalloweddomains=old.example\r\n");
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);
    m_install.WriteSettings("[set]\r\nalloweddomains=new.example\r\n");
    ASSERT_EQ(library.RegisterServer(), S_OK);

    // Not sorted, because exactly one name is expected; old.example must be gone rather than kept
    // alongside.
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, kAllowedDomainsKey), std::vector<std::wstring>{L"new.example"});
}

TEST_F(RegistrationTest, UnregistrationRemovesAllButTheNoRemoveKeys)
{
    m_install.WriteSettings("[set]\r\nalloweddomains=pages.example\r\n");
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);

    ASSERT_EQ(library.UnregisterServer(), S_OK);

    for (const auto& [root, path] : RemovedKeys())
        EXPECT_FALSE(KeyExists(root, path)) << std::string(path.begin(), path.end());
    for (const auto& [root, path] : KeptKeys())
        EXPECT_TRUE(KeyExists(root, path)) << std::string(path.begin(), path.end());
    ITypeLib* typeLibrary = nullptr;
    // After unregistration the type library must no longer load from the registry under its id,
    // version 1.0, LCID 0x0409.
    EXPECT_NE(::LoadRegTypeLib(kLibraryId, 1, 0, 0x0409, &typeLibrary), S_OK);
}

// Someone else's subkey under an unmarked key keeps that key alive, while the subkeys and values
// the script wrote still go.
TEST_F(RegistrationTest, UnregistrationKeepsAKeyThatOthersAddedUnderAnUnmarkedOne)
{
    PluginLibrary library(m_install);
    ASSERT_EQ(library.RegisterServer(), S_OK);
    HKEY key = nullptr;
    // Stands for a subkey written by another product, which the script never wrote.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"RTVos.TuraVekCapture\\OtherProduct", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);

    ASSERT_EQ(library.UnregisterServer(), S_OK);

    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"RTVos.TuraVekCapture\\OtherProduct"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"RTVos.TuraVekCapture\\CLSID"));
    // The default value written by the script is gone, even though the key itself remains.
    EXPECT_FALSE(ReadText(HKEY_CLASSES_ROOT, L"RTVos.TuraVekCapture", nullptr).has_value());
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"RTVos.TuraVekCapture");
}

TEST_F(RegistrationTest, UnregistrationOfANeverRegisteredLibrarySucceeds)
{
    PluginLibrary library(m_install);

    EXPECT_EQ(library.UnregisterServer(), S_OK);
}

// The parameter is the DllInstall command line; TearDown uninstalls with the same line, so each
// letter case cleans up after itself.
class PerUserInstallTest : public testing::TestWithParam<const wchar_t*> {
protected:
    void TearDown() override { PluginLibrary(m_install).Install(false, GetParam()); }

    PluginInstall m_install;
};

TEST_P(PerUserInstallTest, InstallForTheUserWritesTheClassesUnderTheUsersClasses)
{
    PluginLibrary library(m_install);
    ASSERT_EQ(library.Install(true, GetParam()), S_OK);

    const std::wstring userClasses = L"Software\\Classes\\";
    // A per-user install puts the classes under HKEY_CURRENT_USER\Software\Classes, with the
    // installation's library path.
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, userClasses + kClsidKey + L"\\InprocServer32", nullptr),
              m_install.LibraryPath());
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, userClasses + L"RTVos.TuraVekCapture\\CurVer", nullptr),
              L"RTVos.TuraVekCapture.1");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, userClasses + L"AppID\\npTuraVekCapture.dll", L"AppID"), kAppId);
    // The same class path under HKEY_LOCAL_MACHINE must not appear.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, userClasses + kClsidKey));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kMozillaPluginKey, L"Path"), m_install.LibraryPath());

    ASSERT_EQ(library.Install(false, GetParam()), S_OK);

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + kClsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"RTVos.TuraVekCapture"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMozillaPluginKey));
}

// Three spellings of the command line must all select the per-user install.
INSTANTIATE_TEST_SUITE_P(AnyLetterCase, PerUserInstallTest, testing::Values(L"USER", L"user", L"User"));

TEST_F(RegistrationTest, InstallWithoutUserRegistersForTheMachine)
{
    PluginLibrary library(m_install);
    // A null command line must register for the machine.
    ASSERT_EQ(library.Install(true, nullptr), S_OK);

    // The classes appear under HKEY_LOCAL_MACHINE\Software\Classes and not under the user's
    // Classes key.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kClsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kClsidKey));

    ASSERT_EQ(library.Install(false, nullptr), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kClsidKey));
}

// One entry of the type library: its GUID, kind, flags, name and help string.
struct TypeInfoCase {
    GUID guid;
    TYPEKIND kind;
    // The flags that must be set; the test masks with them, so extra flags still pass.
    WORD flags;
    const wchar_t* name;
    const wchar_t* helpString;
};

// The order matters: ClassesHaveTheirDefaultInterfaceAndDefaultSource picks the two dual
// interfaces at 0 and 1, the event source at 2, and the classes at 3 and 4 by index.
const TypeInfoCase kTypeInfoCases[] = {
    {{0xDE25F669, 0xDAAA, 0x458C, {0x82, 0x1D, 0xBE, 0x11, 0xD0, 0x57, 0x1F, 0x9F}}, TKIND_DISPATCH,
     TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE, L"IFBControl",
     L"TuraVekCapture Control Interface"},
    {{0x5A05DA89, 0xC782, 0x4149, {0x8C, 0xC6, 0xF3, 0x25, 0xD6, 0xF0, 0xDB, 0x86}}, TKIND_DISPATCH,
     TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE, L"IFBComJavascriptObject",
     L"TuraVekCapture IComJavascriptObject Interface"},
    {{0xF65FA627, 0x4336, 0x4E84, {0x9A, 0xEC, 0xB4, 0x56, 0xC5, 0x4D, 0x12, 0xBF}}, TKIND_DISPATCH, 0,
     L"IFBComEventSource", L"TuraVekCapture IFBComEventSource Interface"},
    {kControlClsid, TKIND_COCLASS, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, L"FBControl0",
     L"TuraVekCapture Control Class"},
    {{0x6C8C23B1, 0x0387, 0x444C, {0x81, 0x59, 0xAA, 0x12, 0x6D, 0xFE, 0xDC, 0x9F}}, TKIND_COCLASS,
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, L"FBComJavascriptObject",
     L"TuraVekCapture ComJavascriptObject Class"},
};

class TypeLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // LoadRegTypeLib finds the library only through the registry, so registration must come
        // first; if it fails, the test body is skipped and m_typeLibrary stays null.
        ASSERT_EQ(m_library.RegisterServer(), S_OK);
        ASSERT_EQ(::LoadRegTypeLib(kLibraryId, 1, 0, 0x0409, &m_typeLibrary), S_OK);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the load.
        if (m_typeLibrary)
            m_typeLibrary->Release();
        m_library.UnregisterServer();
    }

    // Uses EXPECT because ASSERT cannot return a value; on failure it gives null, which callers
    // then check with ASSERT_NE.
    ITypeInfo* TypeInfo(const GUID& guid)
    {
        ITypeInfo* info = nullptr;
        EXPECT_EQ(m_typeLibrary->GetTypeInfoOfGuid(guid, &info), S_OK);
        return info;
    }

    // Declared before m_library, so it is built first and destroyed last; m_library{m_install}
    // depends on this order.
    PluginInstall m_install;
    PluginLibrary m_library{m_install};
    ITypeLib* m_typeLibrary = nullptr;
};

TEST_F(TypeLibraryTest, LibraryIsTuraVekCaptureLibVersionOneInEnglish)
{
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(m_typeLibrary->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->lcid, 0x0409u);
    m_typeLibrary->ReleaseTLibAttr(attributes);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the documentation of the library itself, not of one of its types.
    ASSERT_EQ(m_typeLibrary->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"TuraVekCaptureLib");
    EXPECT_STREQ(help, L"TuraVekCapture 1.0 Type Library");
    ::SysFreeString(name);
    ::SysFreeString(help);
}

TEST_F(TypeLibraryTest, EveryEntryHasItsGuidKindFlagsNameAndHelpString)
{
    for (const TypeInfoCase& entry : kTypeInfoCases) {
        SCOPED_TRACE(std::string(entry.name, entry.name + wcslen(entry.name)));
        ITypeInfo* info = TypeInfo(entry.guid);
        ASSERT_NE(info, nullptr);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->typekind, entry.kind);
        // Masked, so only the listed flags are required.
        EXPECT_EQ(attributes->wTypeFlags & entry.flags, entry.flags);
        info->ReleaseTypeAttr(attributes);
        BSTR name = nullptr;
        BSTR help = nullptr;
        // MEMBERID_NIL asks for the documentation of the type itself.
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
        EXPECT_STREQ(name, entry.name);
        EXPECT_STREQ(help, entry.helpString);
        ::SysFreeString(name);
        ::SysFreeString(help);
        info->Release();
    }
}

TEST_F(TypeLibraryTest, DualInterfacesAreOleAutomationDeriveFromIDispatchExAndDeclareNoMembers)
{
    for (const TypeInfoCase& entry : kTypeInfoCases) {
        // Only the first two rows carry TYPEFLAG_FDUAL.
        if (entry.flags & TYPEFLAG_FDUAL) {
            SCOPED_TRACE(std::string(entry.name, entry.name + wcslen(entry.name)));
            ITypeInfo* dispatchInfo = TypeInfo(entry.guid);
            ASSERT_NE(dispatchInfo, nullptr);
            HREFTYPE interfaceHandle = 0;
            ITypeInfo* interfaceInfo = nullptr;
            // On a dual dispinterface, index -1 gives the interface half of the dual.
            ASSERT_EQ(dispatchInfo->GetRefTypeOfImplType(-1, &interfaceHandle), S_OK);
            ASSERT_EQ(dispatchInfo->GetRefTypeInfo(interfaceHandle, &interfaceInfo), S_OK);
            HREFTYPE baseHandle = 0;
            ITypeInfo* baseInfo = nullptr;
            // Implemented type 0 of an interface is its base interface.
            ASSERT_EQ(interfaceInfo->GetRefTypeOfImplType(0, &baseHandle), S_OK);
            ASSERT_EQ(interfaceInfo->GetRefTypeInfo(baseHandle, &baseInfo), S_OK);
            BSTR baseName = nullptr;
            ASSERT_EQ(baseInfo->GetDocumentation(MEMBERID_NIL, &baseName, nullptr, nullptr, nullptr), S_OK);
            EXPECT_STREQ(baseName, L"IDispatchEx");
            TYPEATTR* attributes = nullptr;
            ASSERT_EQ(interfaceInfo->GetTypeAttr(&attributes), S_OK);
            // cFuncs counts only the functions declared on this interface, not those it inherits.
            EXPECT_EQ(attributes->cFuncs, 0);
            EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
            EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
            interfaceInfo->ReleaseTypeAttr(attributes);
            ::SysFreeString(baseName);
            baseInfo->Release();
            interfaceInfo->Release();
            dispatchInfo->Release();
        }
    }
}

TEST_F(TypeLibraryTest, ClassesHaveTheirDefaultInterfaceAndDefaultSource)
{
    // Indices into kTypeInfoCases, so that table's order must stay as it is.
    const GUID eventSource = kTypeInfoCases[2].guid;
    const std::pair<GUID, GUID> classes[] = {{kTypeInfoCases[3].guid, kTypeInfoCases[0].guid},
                                             {kTypeInfoCases[4].guid, kTypeInfoCases[1].guid}};
    for (const auto& [classId, defaultInterface] : classes) {
        ITypeInfo* info = TypeInfo(classId);
        ASSERT_NE(info, nullptr);
        std::vector<std::pair<int, GUID>> implemented;
        // Only the first two implemented types are read; each class must have at least these two.
        for (UINT index = 0; index < 2; ++index) {
            INT flags = 0;
            HREFTYPE handle = 0;
            ITypeInfo* referenced = nullptr;
            TYPEATTR* attributes = nullptr;
            ASSERT_EQ(info->GetImplTypeFlags(index, &flags), S_OK);
            ASSERT_EQ(info->GetRefTypeOfImplType(index, &handle), S_OK);
            ASSERT_EQ(info->GetRefTypeInfo(handle, &referenced), S_OK);
            ASSERT_EQ(referenced->GetTypeAttr(&attributes), S_OK);
            implemented.emplace_back(flags, attributes->guid);
            referenced->ReleaseTypeAttr(attributes);
            referenced->Release();
        }
        info->Release();
        // For the first pair, kControlClsid must implement entry 0 as its default and entry 2 as
        // its default source.
        EXPECT_EQ(implemented[0].first, IMPLTYPEFLAG_FDEFAULT);
        EXPECT_TRUE(::IsEqualGUID(implemented[0].second, defaultInterface));
        EXPECT_EQ(implemented[1].first, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
        EXPECT_TRUE(::IsEqualGUID(implemented[1].second, eventSource));
    }
}

} // namespace
