#include "host/queued_output.h"

#include "host/host_output.h"

#include <algorithm>

QueuedOutputShare::~QueuedOutputShare()
{
    if (host)
        host->Leave(*this);
}

void QueuedOutputShare::Join(HostOutputAccount& account, WebSocketConnectionRef connection)
{
    host = &account;
    host->Join(*this, std::move(connection));
}

bool QueuedOutputShare::HasRoomFor(std::size_t textBytes, QueuedText kind) const
{
    const std::size_t held = bytes;
    if (kind == QueuedText::Result)
        return held < kConnectionOutputShare;
    // A result may have taken the share past its end.
    return held <= kConnectionOutputShare && textBytes <= kConnectionOutputShare - held;
}

bool QueuedOutputShare::Take(std::size_t textBytes, QueuedText kind, Clock::time_point now)
{
    if (!HasRoomFor(textBytes, kind))
        return false;
    // A page is idle only once it holds output and takes too little of it.
    if (bytes == 0)
        BeganToHold(now);
    bytes += textBytes;
    return true;
}

void QueuedOutputShare::GiveBack(std::size_t textBytes)
{
    bytes -= textBytes;
}

void QueuedOutputShare::GiveBackAll()
{
    GiveBack(bytes);
}

std::size_t QueuedOutputShare::Bytes() const
{
    return bytes;
}

void QueuedOutputShare::Taken(std::size_t pieceBytes, Clock::time_point now)
{
    lastTaken = Ticks(now);
    const Clock::rep number = SliceOf(now);
    const std::lock_guard<std::mutex> hold(slicesGuard);
    Slice& slice = slices[static_cast<std::size_t>(number) % kSlices];
    // A place holds one slice at a time: an earlier one there is out of the window by now.
    if (slice.number != number) {
        slice.number = number;
        slice.bytes = 0;
    }
    // Past kTakenLatelyBytes a slice tells nothing more, and the sum of all stays small.
    slice.bytes += (std::min)(pieceBytes, kTakenLatelyBytes - slice.bytes);
}

QueuedOutputShare::Clock::time_point QueuedOutputShare::LastTaken() const
{
    return TimeOf(lastTaken);
}

std::size_t QueuedOutputShare::TakenLately(Clock::time_point now) const
{
    const Clock::rep first = SliceOf(now - kTakenLatelyWindow);
    std::size_t taken = 0;
    const std::lock_guard<std::mutex> hold(slicesGuard);
    for (const Slice& slice : slices) {
        if (slice.number >= first)
            taken += slice.bytes;
    }
    return taken;
}

bool QueuedOutputShare::TookLately(Clock::time_point now) const
{
    return now - TimeOf(beganToHold) < kTakenLatelyWindow ||
           TakenLately(now) >= kTakenLatelyBytes;
}

void QueuedOutputShare::BeganToHold(Clock::time_point now)
{
    lastTaken = Ticks(now);
    beganToHold = Ticks(now);
}
