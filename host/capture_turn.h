// Whose capture is under way. The engine's reports name no capture: a report goes to the page
// that waits in the result hand-off. So while one page's capture is under way, another page's
// capture is refused, lest it take that page's report. A capture is under way from its command's
// acceptance until the engine has reported for every start made meanwhile (engine starts and the
// clipboard mode's reads) and its page has been handed the result waiting for it, or until the
// page goes. An engine that never reports holds the other pages off for a while only.
// Every operation: under g_locker.
#pragma once

#include "host/websocket_connection.h"

#include <windows.h>

// How long after the last start made for it a capture the engine has not reported still holds
// the other pages off. Read in capture_turn.cpp alone, so that a test build of the program may
// compile that file with CAPTURE_TURN_BOUND_MS of its own.
#ifndef CAPTURE_TURN_BOUND_MS
#define CAPTURE_TURN_BOUND_MS (2 * 60 * 1000)
#endif
constexpr DWORD kCaptureTurnBoundMs = CAPTURE_TURN_BOUND_MS;

// The page's capture was posted to the UI thread; the page holds the turn from now on, unless
// another page holds it (which the caller has ruled out).
void CaptureTurnAccepted(const WebSocketConnectionRef& page);

// A capture of the UI thread begins (a posted one, or the native-messaging mode's) that will
// bring this many reports: engine starts and clipboard reads. While a page holds the turn, every
// start made counts for it: its report goes to that page too.
void CaptureTurnRunBegins(int reports);

// A report came (any type).
void CaptureTurnReported();

// The page's connection closed.
void CaptureTurnPageGone(const WebSocketConnectionRef& page);

// Whether the capture under way is this page's, or another page's.
bool CaptureTurnHeldBy(const WebSocketConnectionRef& page);
bool CaptureTurnHeldByAnotherPage(const WebSocketConnectionRef& page);
