// What all pages hold unread together. Each page's share of queued output (queued_output.h)
// reports here, so that however many pages stop reading, the host's memory stays within a bound:
// past it, the pages that hold the most and have taken nothing lately are named to be closed.
#pragma once

#include "host/websocket_connection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class QueuedOutputShare;

// The queued output of all pages together. A text is never refused for the whole's sake: one
// taken while every other holder is still reading may take the whole past this, and until it is
// back within, pages' messages are read no further, so that no new reply adds to it.
constexpr std::size_t kHostOutputBound = 128 * 1024 * 1024;
// A holder that has taken none of its output for this long may be closed for the whole. A page
// that reads takes a piece every few milliseconds over loopback; the margin also covers a
// listener that is busy making a long reply and has not yet seen what the page took.
constexpr std::chrono::seconds kTakenLatelyWindow{2};

// Logged, on its own listener's thread, for each page closed for the whole.
constexpr char kHostOutputPastBoundLogLine[] =
    "websocket connection closed: the host's queued output is past its bound, and the page "
    "held the most of it and took none lately";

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
    void Add(const QueuedOutputShare& share, std::size_t bytes);
    void Remove(const QueuedOutputShare& share, std::size_t bytes);

    bool IsPastBound() const;
    // While the whole is past its bound: the holders that have taken nothing for
    // kTakenLatelyWindow, the most held first, as many as bring the whole back within (all of
    // them when that is not enough). Their bytes leave the whole at once and they are not named
    // again; the caller closes them.
    std::vector<Holder> NameHoldersToClose(Clock::time_point now);

private:
    struct Holding {
        WebSocketConnectionRef connection;
        std::size_t bytes = 0;
        bool named = false;
    };

    mutable std::mutex guard;
    std::map<const QueuedOutputShare*, Holding> holdings;
    // The bytes of the holdings not named.
    std::size_t total = 0;
};

// The host's one account, which every connection's share joins.
HostOutputAccount& HostOutput();
