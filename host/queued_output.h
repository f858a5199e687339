// Text waiting to go out to one page. A page that stops reading keeps its texts queued until its
// connection ends, so each connection holds them within a share of its own: what one page leaves
// unread costs no other page its replies or results. Every share also counts in the host's whole
// (host_output.h), which bounds what all pages hold together.
#pragma once

#include "host/websocket_connection.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>

class HostOutputAccount;

// A reply carries a whole message back, escaped: the share leaves room for four echoes of the
// longest message a page may send, or one of about 10 MiB of control characters.
constexpr std::size_t kConnectionOutputShare = 64 * 1024 * 1024;

// A page has taken its output lately when it took at least kTakenLatelyBytes of it within the
// last kTakenLatelyWindow, or all it held. A page that reads takes that in moments over loopback;
// one that reads a few bytes now and then does not, however often it reads. The window also
// covers a listener that is busy making a long reply and has not yet seen what the page took.
constexpr std::size_t kTakenLatelyBytes = 1024 * 1024;
constexpr std::chrono::seconds kTakenLatelyWindow{2};
// What a page took is counted in slices of this: what it took lately is what it took in the
// slices that the last kTakenLatelyWindow touches, which is at least that window and at most a
// slice more.
constexpr std::chrono::milliseconds kTakenLatelySlice{50};

enum class QueuedText {
    // An echo or version reply, or the greeting: it must fit in what is left of the share.
    Reply,
    // A command's answer, which may carry a whole picture as base64: it is taken whatever its
    // size while the share is not spent, so that a page that asks again without reading what it
    // was sent is closed rather than kept.
    Result,
};

// Logged when a connection is closed because a text had no room in its share.
constexpr char kOutputPastShareLogLine[] =
    "websocket connection closed: its queued output is past its share";

// One connection's texts taken and not yet written, counted in bytes, with how the page has been
// taking them. Changed on the connection's own thread only; the host's account reads Bytes,
// TakenLately and TookLately from others.
class QueuedOutputShare {
public:
    using Clock = std::chrono::steady_clock;

    QueuedOutputShare() = default;
    QueuedOutputShare(const QueuedOutputShare&) = delete;
    QueuedOutputShare& operator=(const QueuedOutputShare&) = delete;
    ~QueuedOutputShare();

    // From now on the share counts in host's whole, as connection's.
    void Join(HostOutputAccount& host, WebSocketConnectionRef connection);

    // Whether a text of this kind and size may be queued now.
    bool HasRoomFor(std::size_t textBytes, QueuedText kind) const;
    // False, and nothing taken, when the text has no room.
    bool Take(std::size_t textBytes, QueuedText kind, Clock::time_point now = Clock::now());
    // For a text written; at most what was taken.
    void GiveBack(std::size_t textBytes);
    void GiveBackAll();
    // What is taken and not yet given back; read on any thread.
    std::size_t Bytes() const;

    // The page took a piece of this many bytes of what was written to it.
    void Taken(std::size_t pieceBytes, Clock::time_point now = Clock::now());
    // When the page last took any of its output, or began to hold some after holding none.
    Clock::time_point LastTaken() const;
    // What the page took of its output in the last kTakenLatelyWindow as of now (in whole
    // slices: see kTakenLatelySlice), each piece counted once, and each slice at most as
    // kTakenLatelyBytes.
    std::size_t TakenLately(Clock::time_point now) const;
    // Whether the page has taken its output lately, as of now: at least kTakenLatelyBytes of it
    // in the last kTakenLatelyWindow. A page that has begun to hold some within that window
    // counts as having taken all it held.
    bool TookLately(Clock::time_point now) const;

private:
    void BeganToHold(Clock::time_point now);

    // What the page took within one slice of time, the slice numbered from the clock's epoch.
    struct Slice {
        Clock::rep number = -1;
        std::size_t bytes = 0;
    };
    // The slices the window touches, and one more: a piece the page takes just after another
    // thread's now does not take the place of the oldest slice that thread counts.
    static constexpr std::size_t kSlices = kTakenLatelyWindow / kTakenLatelySlice + 2;
    // The steady clock's epoch lies before the program began: the number is never negative.
    static Clock::rep SliceOf(Clock::time_point time)
    {
        return time.time_since_epoch() / kTakenLatelySlice;
    }

    static Clock::rep Ticks(Clock::time_point time) { return time.time_since_epoch().count(); }
    static Clock::time_point TimeOf(Clock::rep ticks)
    {
        return Clock::time_point(Clock::duration(ticks));
    }

    std::atomic<std::size_t> bytes{0};
    std::atomic<Clock::rep> lastTaken{0};
    std::atomic<Clock::rep> beganToHold{0};
    // Each slice in the place its number gives it, until a later slice takes that place.
    mutable std::mutex slicesGuard;
    std::array<Slice, kSlices> slices;
    HostOutputAccount* host = nullptr;
};
