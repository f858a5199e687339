/*
 * Registers and unregisters the library as an ActiveX server. DllRegisterServer runs three steps
 * in order: the AppID registry script, then the factory's registry update, then registration of
 * the type library embedded in the module. The factory's update runs the control's script and, on
 * install, writes the allowed domains under the Ext\Stats key. Unregistration attempts every step
 * in reverse order, even after a failure. DllInstall sets g_scope for the length of one call, and
 * the registry scripts and type library calls read it to choose per-user or per-machine.
 */
#include "plugin/kit/activex/activex_registration.h"

#include <oleauto.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/allowed_domains.h"
#include "common/installation_settings.h"
#include "common/relay_copy.h"
#include "common/unique_handle.h"
#include "plugin/kit/activex/activex_module.h"
#include "plugin/kit/core/factory_base.h"

// oleaut32 exports these, mingw's headers do not declare them.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* helpFolder);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libraryId, WORD majorVersion,
                                                   WORD minorVersion, LCID locale, SYSKIND kind);

namespace FB::ActiveX {
namespace {

constexpr wchar_t kStatsPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\";
constexpr wchar_t kAllowedDomainsSubpath[] = L"\\iexplore\\AllowedDomains";
// The control's code runs on the apartment that created it.
constexpr wchar_t kThreadingModel[] = L"Apartment";

// Machine unless DllInstall is called with "user"; the override restores the previous value when
// that call returns.
RegistrationScope g_scope = RegistrationScope::Machine;

// Sets the thread's locale for the duration of a registration and restores it afterwards.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(LCID locale) : m_previous(::GetThreadLocale()) { ::SetThreadLocale(locale); }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;
    ~ThreadLocaleScope() { ::SetThreadLocale(m_previous); }

private:
    LCID m_previous;
};

class RegistrationScopeOverride {
public:
    // Puts the previous scope back in the destructor, so every return path out of DllInstall,
    // early ones included, ends with g_scope as it was.
    explicit RegistrationScopeOverride(RegistrationScope scope) : m_previous(g_scope) { g_scope = scope; }
    RegistrationScopeOverride(const RegistrationScopeOverride&) = delete;
    RegistrationScopeOverride& operator=(const RegistrationScopeOverride&) = delete;
    ~RegistrationScopeOverride() { g_scope = m_previous; }

private:
    RegistrationScope m_previous;
};

const PluginIdentity& Identity()
{
    return GetFactoryInstance()->Identity();
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as the registry names classes.
std::wstring GuidText(REFGUID guid)
{
    // 38 characters for the braced form plus the terminating null.
    wchar_t text[39] = {};
    ::StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}

// Placeholder names and the values substituted for them in both registry scripts: the module path,
// the AppID and type library ids in braced form, and the threading model.
RegistryReplacements Replacements()
{
    return {
        {L"MODULE", ModulePath()},
        {L"APPID", GuidText(Identity().appId)},
        {L"LIBID", GuidText(Identity().typeLibraryId)},
        {L"THREADING", kThreadingModel},
    };
}

// The installation's allowed domains that can name a subkey: a backslash would name a key
// further down, not a domain.
std::vector<std::wstring> DomainsToRegister()
{
    // The allowed-domains list comes from the settings file in the plug-in folder.
    std::vector<std::wstring> domains =
        ReadAllowedDomains(GetPluginFolder() + L"\\" + kSettingsFileName);
    domains.erase(std::remove_if(domains.begin(), domains.end(),
                                 [](const std::wstring& domain) {
                                     return domain.find(L'\\') != std::wstring::npos;
                                 }),
                  domains.end());
    return domains;
}

HRESULT WriteAllowedDomains()
{
    // For example, a listed domain example.com becomes the subkey ...\Ext\Stats\{control class
    // id}\iexplore\AllowedDomains\example.com, under HKEY_LOCAL_MACHINE in either scope.
    std::wstring path = kStatsPath + GuidText(Identity().controlClassId) + kAllowedDomainsSubpath;
    win::unique_registry_key key;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    // The first domain key that cannot be created stops the loop, and its error is returned; keys
    // created before it stay in place.
    for (const std::wstring& domain : DomainsToRegister()) {
        win::unique_registry_key domainKey;
        status = ::RegCreateKeyExW(key.get(), domain.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   domainKey.put(), nullptr);
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

HRESULT LoadOwnTypeLibrary(ITypeLib** library)
{
    // REGKIND_NONE loads the type library from the module without registering it, leaving the
    // per-user or per-machine registration to the callers.
    return ::LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library);
}

HRESULT RegisterTypeLibrary()
{
    ITypeLib* library = nullptr;
    HRESULT hr = LoadOwnTypeLibrary(&library);
    if (FAILED(hr))
        return hr;
    std::wstring path = ModulePath();
    hr = g_scope == RegistrationScope::CurrentUser
             ? ::RegisterTypeLibForUser(library, path.data(), nullptr)
             : ::RegisterTypeLib(library, path.data(), nullptr);
    library->Release();
    return hr;
}

HRESULT UnregisterTypeLibrary()
{
    ITypeLib* library = nullptr;
    HRESULT hr = LoadOwnTypeLibrary(&library);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) {
        library->Release();
        return hr;
    }
    // QueryPathOfRegTypeLib succeeds only for a registered library. Otherwise hr keeps the success
    // from GetLibAttr, and nothing is removed.
    BSTR registeredPath = nullptr;
    // A type library that is not registered is no failure of unregistration.
    if (SUCCEEDED(::QueryPathOfRegTypeLib(attributes->guid, attributes->wMajorVerNum,
                                          attributes->wMinorVerNum, attributes->lcid, &registeredPath))) {
        ::SysFreeString(registeredPath);
        hr = g_scope == RegistrationScope::CurrentUser
                 ? ::UnRegisterTypeLibForUser(attributes->guid, attributes->wMajorVerNum,
                                              attributes->wMinorVerNum, attributes->lcid,
                                              attributes->syskind)
                 : ::UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                                       attributes->wMinorVerNum, attributes->lcid,
                                       attributes->syskind);
    }
    // The attributes belong to the library, so they are handed back before the library itself is
    // released.
    library->ReleaseTLibAttr(attributes);
    library->Release();
    return hr;
}

// Stops at the first failing step; when called from DllInstall, a failure then leads to
// unregistering whatever was already written.
HRESULT Register()
{
    HRESULT hr = RunRegistryScript(ModuleHandle(), Identity().appIdScript, Replacements(), true, g_scope);
    if (SUCCEEDED(hr))
        hr = GetFactoryInstance()->UpdateWindowsRegistry(true);
    if (SUCCEEDED(hr))
        hr = RegisterTypeLibrary();
    return hr;
}

HRESULT Unregister()
{
    // All three steps run even when an earlier one fails, so a partial install is removed as far
    // as possible. The first failure is returned, checked in the order type library, control,
    // AppID.
    HRESULT typeLibrary = UnregisterTypeLibrary();
    HRESULT control = GetFactoryInstance()->UpdateWindowsRegistry(false);
    HRESULT appId = RunRegistryScript(ModuleHandle(), Identity().appIdScript, Replacements(), false, g_scope);
    if (FAILED(typeLibrary))
        return typeLibrary;
    return FAILED(control) ? control : appId;
}

} // namespace

RegistrationScope CurrentRegistrationScope()
{
    return g_scope;
}

HRESULT UpdateControlRegistration(bool install)
{
    HRESULT hr = RunRegistryScript(ModuleHandle(), Identity().controlScript, Replacements(), install, g_scope);
    // Uninstalling ends after the control's script; the allowed domains are written only on a
    // successful install.
    if (FAILED(hr) || !install)
        return hr;
    return WriteAllowedDomains();
}

} // namespace FB::ActiveX

HRESULT FB::FactoryBase::UpdateWindowsRegistry(bool install)
{
    return ActiveX::UpdateControlRegistration(install);
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    // The thread runs with the system default locale during registration; the guard restores the
    // caller's locale when the function returns.
    FB::ActiveX::ThreadLocaleScope locale(::GetSystemDefaultLCID());
    return FB::ActiveX::Register();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    FB::ActiveX::ThreadLocaleScope locale(::GetSystemDefaultLCID());
    return FB::ActiveX::Unregister();
}

extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine)
{
    // Only a command line of "user", in any letter case, selects per-user; a null or any other
    // command line means per-machine.
    bool perUser = commandLine && _wcsicmp(commandLine, L"user") == 0;
    FB::ActiveX::RegistrationScopeOverride scope(perUser ? FB::RegistrationScope::CurrentUser
                                                         : FB::RegistrationScope::Machine);
    if (!install)
        return DllUnregisterServer();
    // A failed install is rolled back by unregistering, but the install's error is returned, not
    // the rollback's.
    HRESULT hr = DllRegisterServer();
    if (FAILED(hr))
        DllUnregisterServer();
    return hr;
}
