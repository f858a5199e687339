#include "host/capture_turn.h"

#include "host/capture_wrapper.h"

namespace {

struct CaptureTurn {
    // The page whose capture is under way; empty when none.
    WebSocketConnectionRef page;
    // Its captures posted to the UI thread and not yet begun there.
    int posted = 0;
    // Reports still to come for the starts made while it holds the turn.
    int reportsOwed = 0;
    // GetTickCount of its last start, or of its last capture asked for until that starts.
    DWORD lastStartTick = 0;
};

CaptureTurn g_turn;

// A result the page has not been handed yet.
bool ResultWaitsForPage()
{
    return !g_pendingMessage.empty() && g_pendingConnection.NamesSameAs(g_turn.page);
}

bool TurnHeld()
{
    if (g_turn.page.expired())
        return false;
    if (g_turn.posted == 0 && g_turn.reportsOwed == 0 && !ResultWaitsForPage())
        return false;
    // An engine that does not report gives the other pages their turn again.
    return GetTickCount() - g_turn.lastStartTick < kCaptureTurnBoundMs;
}

} // namespace

void CaptureTurnAccepted(const WebSocketConnectionRef& page)
{
    // A turn over or given up: what it was still owed comes to whichever page waits for it.
    if (!g_turn.page.NamesSameAs(page) || !TurnHeld())
        g_turn = CaptureTurn{page};
    ++g_turn.posted;
    g_turn.lastStartTick = GetTickCount();
}

void CaptureTurnRunBegins(int reports)
{
    const bool held = TurnHeld();
    if (g_turn.posted > 0)
        --g_turn.posted;
    if (!held || reports == 0)
        return;
    g_turn.reportsOwed += reports;
    g_turn.lastStartTick = GetTickCount();
}

void CaptureTurnReported()
{
    if (g_turn.reportsOwed > 0)
        --g_turn.reportsOwed;
}

void CaptureTurnPageGone(const WebSocketConnectionRef& page)
{
    if (g_turn.page.NamesSameAs(page))
        g_turn = CaptureTurn{};
}

bool CaptureTurnHeldBy(const WebSocketConnectionRef& page)
{
    return g_turn.page.NamesSameAs(page) && TurnHeld();
}

bool CaptureTurnHeldByAnotherPage(const WebSocketConnectionRef& page)
{
    return !g_turn.page.NamesSameAs(page) && TurnHeld();
}
