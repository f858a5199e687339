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
    if (kind == QueuedText::Result)
        return bytes < kConnectionOutputShare;
    // A result may have taken the share past its end.
    return bytes <= kConnectionOutputShare && textBytes <= kConnectionOutputShare - bytes;
}

bool QueuedOutputShare::Take(std::size_t textBytes, QueuedText kind, Clock::time_point now)
{
    if (!HasRoomFor(textBytes, kind))
        return false;
    // A page is idle only once it holds output and takes none of it.
    if (bytes == 0)
        Taken(now);
    bytes += textBytes;
    if (host)
        host->Add(*this, textBytes);
    return true;
}

void QueuedOutputShare::GiveBack(std::size_t textBytes)
{
    bytes -= textBytes;
    if (host)
        host->Remove(*this, textBytes);
}

void QueuedOutputShare::GiveBackAll()
{
    GiveBack(bytes);
}

void QueuedOutputShare::Taken(Clock::time_point now)
{
    lastTaken = now.time_since_epoch().count();
}

QueuedOutputShare::Clock::time_point QueuedOutputShare::LastTaken() const
{
    return Clock::time_point(Clock::duration(lastTaken.load()));
}
