#include "host/engine_holding.h"

#include "host/capture_wrapper.h"
#include "host/locker.h"

namespace {

struct EngineHolding {
    EngineCaller holder = EngineCaller::NoOne();
    // The holder's captures accepted and not yet begun on the UI thread.
    int posted = 0;
    // Reports still owed for the starts made for the holder.
    int owed = 0;
    // Of the captures posted, those whose first start a report has settled before it was made:
    // a report of starts given up that came between the capture's acceptance and its start.
    int settledAhead = 0;
    // GetTickCount when the holding began.
    DWORD beganTick = 0;
};

EngineHolding g_holding;

void BeginHolding(const EngineCaller& holder)
{
    g_holding = EngineHolding();
    g_holding.holder = holder;
    g_holding.beganTick = GetTickCount();
}

// A page's result not handed over yet.
bool ResultWaitsForHolder()
{
    return g_holding.holder.IsPage() && !g_pendingMessage.empty() &&
           g_pendingConnection.NamesSameAs(g_holding.holder.PageRef());
}

// A holding ends once nothing is owed and its result has been handed over, or its page has gone.
bool Held()
{
    return g_holding.posted > 0 || g_holding.owed > 0 || ResultWaitsForHolder();
}

// An engine that does not report holds the others off for a while only.
bool WithinBound()
{
    return GetTickCount() - g_holding.beganTick < kEngineHoldingBoundMs;
}

} // namespace

bool EngineHeldByAnother(const EngineCaller& caller)
{
    CLockMgr<CLocker> guard(g_locker);
    return Held() && WithinBound() && !g_holding.holder.SameAs(caller);
}

bool EngineHeldForPage()
{
    CLockMgr<CLocker> guard(g_locker);
    return Held() && (g_holding.holder.IsPage() || g_holding.holder.IsNoOne());
}

void EngineHoldingAccepted(const EngineCaller& caller)
{
    CLockMgr<CLocker> guard(g_locker);
    // The starts a holding past its bound is still owed are given up: their reports, should they
    // come, settle the new holding's.
    if (!(Held() && WithinBound() && g_holding.holder.SameAs(caller)))
        BeginHolding(caller);
    ++g_holding.posted;
}

void EngineHoldingStarts(int reports)
{
    CLockMgr<CLocker> guard(g_locker);
    if (!Held())
        BeginHolding(EngineCaller::NoOne());
    if (g_holding.posted > 0)
        --g_holding.posted;
    if (g_holding.settledAhead > 0) {
        --g_holding.settledAhead;
        if (reports > 0)
            --reports;
    }
    g_holding.owed += reports;
}

EngineCaller EngineHoldingSettle()
{
    CLockMgr<CLocker> guard(g_locker);
    if (g_holding.owed > 0) {
        --g_holding.owed;
        return g_holding.holder;
    }
    // The holder's capture is accepted and its start not made yet: the report settles that start.
    if (g_holding.posted > g_holding.settledAhead) {
        ++g_holding.settledAhead;
        return g_holding.holder;
    }
    return EngineCaller::NoOne();
}

void EngineHoldingPageGone(const WebSocketConnectionRef& page)
{
    CLockMgr<CLocker> guard(g_locker);
    if (g_holding.holder.IsPage() && g_holding.holder.PageRef().NamesSameAs(page))
        g_holding.holder = EngineCaller::NoOne();
}
