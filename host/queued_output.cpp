#include "host/queued_output.h"

#include <atomic>

namespace {

// Both listener threads queue and write; a text is counted from its queueing to its last byte
// written.
std::atomic<std::size_t> g_queuedOutputBytes{0};

} // namespace

bool HasRoomForQueuedOutput(std::size_t bytes)
{
    return bytes <= kMaxQueuedOutputBytes - g_queuedOutputBytes.load();
}

QueuedOutputShare::~QueuedOutputShare()
{
    GiveBackAll();
}

bool QueuedOutputShare::Take(std::size_t textBytes)
{
    std::size_t queued = g_queuedOutputBytes.load();
    do {
        if (textBytes > kMaxQueuedOutputBytes - queued)
            return false;
    } while (!g_queuedOutputBytes.compare_exchange_weak(queued, queued + textBytes));
    bytes += textBytes;
    return true;
}

void QueuedOutputShare::GiveBack(std::size_t textBytes)
{
    bytes -= textBytes;
    g_queuedOutputBytes -= textBytes;
}

void QueuedOutputShare::GiveBackAll()
{
    GiveBack(bytes);
}
