// Runs the library's registry scripts: registration writes their keys and values, unregistration
// removes them again, keeping the keys marked NoRemove.
#pragma once

#include <windows.h>

#include "plugin/kit/registrar/registry_script.h"

namespace FB {

enum class RegistrationScope {
    Machine,
    // The script's HKCR keys go under HKCU\Software\Classes; HKCU and HKLM keys stay as they are.
    CurrentUser,
};

HRESULT ApplyRegistryScript(const std::vector<RegistryRootNode>& script, bool install,
                            RegistrationScope scope);

// Loads the REGISTRY resource `resourceId` (UTF-8 text) of `module` and applies it.
HRESULT RunRegistryScript(HMODULE module, UINT resourceId, const RegistryReplacements& replacements,
                          bool install, RegistrationScope scope);

} // namespace FB
