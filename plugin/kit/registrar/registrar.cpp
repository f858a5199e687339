/*
 * Applies a parsed registry script to the registry. Each root is opened in turn, and its key tree
 * is walked depth first: on install keys are created and values written, and on uninstall they are
 * deleted. RunRegistryScript loads the UTF-8 REGISTRY resource and converts it to UTF-16. It then
 * parses the text and hands the tree to ApplyRegistryScript. Every walk stops at the first failing
 * HRESULT, so a partly applied script can remain.
 */
#include "plugin/kit/registrar/registrar.h"

#include "common/unique_handle.h"

namespace FB {
namespace {

HRESULT FromStatus(LSTATUS status)
{
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

bool IsMissing(LSTATUS status)
{
    // Both codes mean there is nothing to delete, so removing a key or tree that is already absent
    // is not a failure.
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

HRESULT OpenRoot(const std::wstring& root, RegistrationScope scope, win::unique_registry_key& key)
{
    // A per-user HKCR script is rooted at HKCU\Software\Classes, which is created if absent, so
    // nothing is written to HKEY_CLASSES_ROOT itself.
    if (root == L"HKCR" && scope == RegistrationScope::CurrentUser)
        return FromStatus(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                            KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    // Any name other than HKCR or HKCU falls to HKLM; the parser admits only these three names.
    HKEY predefined = root == L"HKCR" ? HKEY_CLASSES_ROOT
                      : root == L"HKCU" ? HKEY_CURRENT_USER
                                        : HKEY_LOCAL_MACHINE;
    // With a null subkey, RegOpenKeyExW opens a fresh handle to the predefined key, which the
    // owning handle closes like any other.
    return FromStatus(::RegOpenKeyExW(predefined, nullptr, 0, KEY_ALL_ACCESS, key.put()));
}

HRESULT SetValue(HKEY key, const RegistryValue& value)
{
    // An empty name addresses the key's default value.
    const wchar_t* name = value.name.empty() ? nullptr : value.name.c_str();
    if (value.type == REG_DWORD)
        return FromStatus(::RegSetValueExW(key, name, 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&value.number),
                                           sizeof value.number));
    // The byte count includes the terminating null: the text abc gives (3 + 1) * 2 = 8 bytes.
    return FromStatus(::RegSetValueExW(key, name, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.text.c_str()),
                                       static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t))));
}

HRESULT RegisterKey(HKEY parent, const RegistryKeyNode& node)
{
    if (node.mark == RegistryKeyMark::ForceRemove) {
        // On install, a ForceRemove key is first deleted with its whole subtree, so only what the
        // script lists survives under it.
        LSTATUS status = ::RegDeleteTreeW(parent, node.name.c_str());
        if (status != ERROR_SUCCESS && !IsMissing(status))
            return FromStatus(status);
    }
    win::unique_registry_key key;
    // RegCreateKeyExW opens the key if it already exists, so registering again over earlier keys
    // succeeds.
    HRESULT hr = FromStatus(::RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, 0,
                                              KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    if (FAILED(hr))
        return hr;
    for (const RegistryValue& value : node.values) {
        hr = SetValue(key.get(), value);
        if (FAILED(hr))
            return hr;
    }
    // A key's values are written before its children are created, and recursion depth follows the
    // script's nesting.
    for (const RegistryKeyNode& child : node.children) {
        hr = RegisterKey(key.get(), child);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

bool HasSubkeys(HKEY key)
{
    DWORD subkeys = 0;
    // A failed query counts as having no subkeys.
    return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys > 0;
}

// A ForceRemove key goes with all its content; an unmarked key goes once what the script put
// under it is gone, unless something else still lives there; a NoRemove key stays.
HRESULT UnregisterKey(HKEY parent, const RegistryKeyNode& node)
{
    if (node.mark == RegistryKeyMark::ForceRemove) {
        LSTATUS status = ::RegDeleteTreeW(parent, node.name.c_str());
        return IsMissing(status) ? S_OK : FromStatus(status);
    }
    win::unique_registry_key key;
    LSTATUS status = ::RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_ALL_ACCESS, key.put());
    // A key that is already gone counts as unregistered, together with everything the script lists
    // under it.
    if (IsMissing(status))
        return S_OK;
    if (status != ERROR_SUCCESS)
        return FromStatus(status);
    // Children are handled first, so the key can be empty by the time its own removal is decided.
    for (const RegistryKeyNode& child : node.children) {
        HRESULT hr = UnregisterKey(key.get(), child);
        if (FAILED(hr))
            return hr;
    }
    for (const RegistryValue& value : node.values)
        ::RegDeleteValueW(key.get(), value.name.empty() ? nullptr : value.name.c_str());
    // Values the script did not list do not keep a key, because deleting the key removes them as
    // well.
    if (node.mark == RegistryKeyMark::NoRemove || HasSubkeys(key.get()))
        return S_OK;
    // The handle is released before the key is deleted by name through its parent.
    key.reset();
    status = ::RegDeleteKeyW(parent, node.name.c_str());
    return IsMissing(status) ? S_OK : FromStatus(status);
}

bool LoadScriptText(HMODULE module, UINT resourceId, std::wstring& text)
{
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"REGISTRY");
    if (!info)
        return false;
    HGLOBAL data = ::LoadResource(module, info);
    const char* bytes = data ? static_cast<const char*>(::LockResource(data)) : nullptr;
    DWORD size = ::SizeofResource(module, info);
    if (!bytes || size == 0)
        return false;
    // The first call only measures the UTF-16 length; the second fills the string. The input is
    // bounded by the resource size, so no terminator is read or added.
    int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (length <= 0)
        return false;
    text.assign(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), text.data(), length);
    return true;
}

} // namespace

HRESULT ApplyRegistryScript(const std::vector<RegistryRootNode>& script, bool install,
                            RegistrationScope scope)
{
    for (const RegistryRootNode& root : script) {
        win::unique_registry_key rootKey;
        // Each root gets its own handle, which is closed at the end of its iteration.
        HRESULT hr = OpenRoot(root.root, scope, rootKey);
        if (FAILED(hr))
            return hr;
        for (const RegistryKeyNode& child : root.children) {
            hr = install ? RegisterKey(rootKey.get(), child) : UnregisterKey(rootKey.get(), child);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT RunRegistryScript(HMODULE module, UINT resourceId, const RegistryReplacements& replacements,
                          bool install, RegistrationScope scope)
{
    std::wstring text;
    if (!LoadScriptText(module, resourceId, text))
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    try {
        return ApplyRegistryScript(ParseRegistryScript(text, replacements), install, scope);
    } catch (const RegistryScriptError&) {
        // The whole script is parsed before ApplyRegistryScript runs, so a malformed script or
        // unknown replacement changes nothing in the registry.
        return E_UNEXPECTED;
    }
}

} // namespace FB
