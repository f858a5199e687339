// A registry script as the library's REGISTRY resources hold it: root keys (HKCR, HKCU, HKLM),
// each with nested keys marked NoRemove, ForceRemove or nothing, default values
// ("Key = s 'text'") and named values ("val Name = s 'text'" or "= d 'number'").
// %NAME% in a name or value is replaced from a table; "%%" stands for one percent sign.
#pragma once

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace FB {

using RegistryReplacements = std::vector<std::pair<std::wstring, std::wstring>>;

struct RegistryValue {
    std::wstring name; // empty for the key's default value
    DWORD type = REG_SZ; // REG_SZ or REG_DWORD
    std::wstring text;
    DWORD number = 0;
};

enum class RegistryKeyMark { None, NoRemove, ForceRemove };

struct RegistryKeyNode {
    std::wstring name;
    RegistryKeyMark mark = RegistryKeyMark::None;
    std::vector<RegistryValue> values;
    std::vector<RegistryKeyNode> children;
};

// A top-level key: its children live under the root named here.
struct RegistryRootNode {
    std::wstring root; // "HKCR", "HKCU" or "HKLM"
    std::vector<RegistryKeyNode> children;
};

class RegistryScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RegistryScriptError on a malformed script or an unknown replacement name.
std::vector<RegistryRootNode> ParseRegistryScript(const std::wstring& script,
                                                  const RegistryReplacements& replacements);

} // namespace FB
