// What all pages hold unread together. Each page's share of queued output (queued_output.h)
// counts here, so that however many pages stop reading, the host's memory stays within a bound:
// past it, the pages that have taken too little lately are named to be closed, those that took
// least first.
#pragma once

#include "host/queued_output.h"
#include "host/websocket_connection.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

// The queued output of all pages together. A text is never refused for the whole's sake: one
// taken while every other holder is still reading may take the whole past this, and until it is
// back within, pages' messages are read no further, so that no new reply adds to it.
constexpr std::size_t kHostOutputBound = 128 * 1024 * 1024;

// Logged, on its own listener's thread, for each page closed for the whole. The words stay as
// they were first logged, though of the pages that took too little, the one that took least goes
// first.
constexpr char kHostOutputPastBoundLogLine[] =
    "websocket connection closed: the host's queued output is past its bound, and the page "
    "held the most of it and took too little lately";

class HostOutputAccount {
public:
    using Clock = std::chrono::steady_clock;

    struct Holder {
        const QueuedOutputShare* share;
        WebSocketConnectionRef connection;
    };

    // A share counts in the whole from Join until Leave; its connection is what is named.
    void Join(const QueuedOutputShare& share, WebSocketConnectionRef connection);
    void Leave(const QueuedOutputShare& share);

    // What the shares hold, those named to be closed included until they give it back.
    bool IsPastBound() const;
    // While the whole is past its bound: the holders that have not taken their output lately,
    // those that took least of it in the last kTakenLatelyWindow first (of two that took as
    // much, the one that holds more), as many as bring the whole back within once they and those
    // named before are gone (all of them when that is not enough). They are not named again
    // while they are to be closed.
    std::vector<Holder> NameHoldersToClose(Clock::time_point now);
    // On the share's own listener thread, when it comes to close a holder named: whether the
    // page has still not taken its output lately. One that has is not closed, and may be named
    // again.
    bool StillToClose(const QueuedOutputShare& share, Clock::time_point now);

private:
    struct Holding {
        WebSocketConnectionRef connection;
        bool named = false;
    };

    std::size_t Total() const;

    mutable std::mutex guard;
    std::map<const QueuedOutputShare*, Holding> holdings;
};

// The host's one account, which every connection's share joins.
HostOutputAccount& HostOutput();
