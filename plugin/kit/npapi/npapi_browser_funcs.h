// The browser's function table as NP_Initialize received it, for the whole NPAPI front.
#pragma once

#include "plugin/kit/npapi/npapi_types.h"

#include <string>

namespace FB {
namespace Npapi {

void SetBrowserFuncs(const NPNetscapeFuncs& browserFuncs);
const NPNetscapeFuncs& BrowserFuncs();
// The thread that called NP_Initialize, where the browser makes every NPAPI call.
bool IsBrowserMainThread();

NPIdentifier GetStringIdentifier(const std::string& name);
// An integer identifier comes back as its decimal text.
std::string StringFromIdentifier(NPIdentifier identifier);

} // namespace Npapi
} // namespace FB
