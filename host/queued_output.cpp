#include "host/queued_output.h"

#include "host/host_output.h"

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
    if (now - countingSince >= kTakenLatelyWindow) {
        countingSince = now;
        takenSinceCounting = 0;
    }
    takenSinceCounting += pieceBytes;
    if (takenSinceCounting < kTakenLatelyBytes)
        return;
    lastTookEnough = Ticks(now);
    countingSince = now;
    takenSinceCounting = 0;
}

QueuedOutputShare::Clock::time_point QueuedOutputShare::LastTaken() const
{
    return TimeOf(lastTaken);
}

bool QueuedOutputShare::TookLately(Clock::time_point now) const
{
    return now - TimeOf(lastTookEnough) < kTakenLatelyWindow;
}

void QueuedOutputShare::BeganToHold(Clock::time_point now)
{
    lastTaken = Ticks(now);
    lastTookEnough = Ticks(now);
    countingSince = now;
    takenSinceCounting = 0;
}
