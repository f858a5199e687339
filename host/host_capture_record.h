// Who holds the engine. Its reports carry no tag, so the engine is held by one caller at a time,
// its holder: a page, the pipe, the start-up command or the native-messaging reply. The holding
// keeps the reports the holder is still owed and when it began; each report settles the oldest
// start owed and goes to the holder. Another caller's capture is refused while the engine is held,
// for at most kEngineHoldingBoundMs from the holding's beginning. Each operation takes g_locker.
#pragma once

#include "host/websocket_connection.h"

#include <windows.h>

// How long a holding refuses other callers at most, from its beginning. Read in engine_holding.cpp
// alone, so that a test build of the program may compile that file with a bound of its own.
#ifndef ENGINE_HOLDING_BOUND_MS
#define ENGINE_HOLDING_BOUND_MS (2 * 60 * 1000)
#endif
constexpr DWORD kEngineHoldingBoundMs = ENGINE_HOLDING_BOUND_MS;

// Whoever asks for a capture, and so whom its reports are for.
class EngineCaller {
public:
    // No one: reports of a page that has gone, or of a start nobody asked for.
    static EngineCaller NoOne() { return EngineCaller(Kind::NoOne); }
    static EngineCaller Page(const WebSocketConnectionRef& page) { return EngineCaller(page); }
    static EngineCaller Pipe() { return EngineCaller(Kind::Pipe); }
    static EngineCaller StartUp() { return EngineCaller(Kind::StartUp); }
    static EngineCaller NativeReply() { return EngineCaller(Kind::NativeReply); }

    bool IsNoOne() const { return kind == Kind::NoOne; }
    bool IsPage() const { return kind == Kind::Page; }
    // The page; empty for every other caller.
    const WebSocketConnectionRef& PageRef() const { return page; }
    bool SameAs(const EngineCaller& other) const
    {
        return kind == other.kind && (kind != Kind::Page || page.NamesSameAs(other.page));
    }

private:
    enum class Kind { NoOne, Page, Pipe, StartUp, NativeReply };
    explicit EngineCaller(Kind kind) : kind(kind) {}
    explicit EngineCaller(const WebSocketConnectionRef& page) : kind(Kind::Page), page(page) {}

    Kind kind;
    WebSocketConnectionRef page;
};

// Whether another caller holds the engine, within the bound: the caller's capture is refused.
bool EngineHeldByAnother(const EngineCaller& caller);

// Whether the holder is a page, or no one since its page went: then the other callers' texts
// touch nothing of its capture.
bool EngineHeldForPage();

// The caller's capture was accepted and is posted to the UI thread. A caller that holds the engine
// within the bound goes on holding it; otherwise a new holding begins, and the starts still owed
// to an earlier one are given up.
void EngineHoldingAccepted(const EngineCaller& caller);

// A capture begins on the UI thread and will bring this many reports (engine starts and clipboard
// reads), counted before the engine is called, since it may report inside the call. Starts that
// no one asked for are counted for no one.
void EngineHoldingStarts(int reports);

// A report came: it settles the oldest start owed, or, before the holder's accepted capture has
// made its start, that start. Whom it goes to: the holder, or no one when nothing was owed.
EngineCaller EngineHoldingSettle();

// The page's connection closed: the reports still owed to it go to no one.
void EngineHoldingPageGone(const WebSocketConnectionRef& page);
