#include "host/queued_output.h"

bool QueuedOutputShare::HasRoomFor(std::size_t textBytes, QueuedText kind) const
{
    if (kind == QueuedText::Result)
        return bytes < kConnectionOutputShare;
    // A result may have taken the share past its end.
    return bytes <= kConnectionOutputShare && textBytes <= kConnectionOutputShare - bytes;
}

bool QueuedOutputShare::Take(std::size_t textBytes, QueuedText kind)
{
    if (!HasRoomFor(textBytes, kind))
        return false;
    bytes += textBytes;
    return true;
}

void QueuedOutputShare::GiveBack(std::size_t textBytes)
{
    bytes -= textBytes;
}

void QueuedOutputShare::GiveBackAll()
{
    bytes = 0;
}
