/*
 * Holds the one process-wide copy of the browser's function table and the id of the thread that
 * supplied it. SetBrowserFuncs has to run first, because every other function here calls through
 * the copied entries.
 */
#include "plugin/kit/npapi/npapi_browser_funcs.h"

#include <algorithm>
#include <cstring>

namespace FB {
namespace Npapi {

namespace {
NPNetscapeFuncs g_browserFuncs;
DWORD g_browserMainThreadId;
} // namespace

void SetBrowserFuncs(const NPNetscapeFuncs& browserFuncs)
{
    // An older browser's table is shorter; the entries it lacks stay null.
    std::memset(&g_browserFuncs, 0, sizeof(g_browserFuncs));
    std::memcpy(&g_browserFuncs, &browserFuncs,
                std::min<size_t>(browserFuncs.size, sizeof(g_browserFuncs)));
    // Recorded here because this runs inside NP_Initialize, on the browser's main thread.
    g_browserMainThreadId = ::GetCurrentThreadId();
}

const NPNetscapeFuncs& BrowserFuncs() { return g_browserFuncs; }

bool IsBrowserMainThread() { return ::GetCurrentThreadId() == g_browserMainThreadId; }

NPIdentifier GetStringIdentifier(const std::string& name)
{
    return g_browserFuncs.getstringidentifier(name.c_str());
}

std::string StringFromIdentifier(NPIdentifier identifier)
{
    // An integer identifier, such as the index 2, is returned as the text "2".
    if (!g_browserFuncs.identifierisstring(identifier))
        return std::to_string(g_browserFuncs.intfromidentifier(identifier));
    NPUTF8* text = g_browserFuncs.utf8fromidentifier(identifier);
    if (!text)
        return "";
    std::string name(text);
    // The browser allocated the text, so it is freed with the browser's memfree once it has been
    // copied.
    g_browserFuncs.memfree(text);
    return name;
}

} // namespace Npapi
} // namespace FB
