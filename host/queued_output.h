// Text waiting to go out to pages, counted over every connection of both listeners: a page that
// stops reading keeps its replies queued until it closes, so the host keeps them below one
// ceiling and a text that would pass it closes its connection.
#pragma once

#include <cstddef>

// A result carries a whole picture as base64 and an echo a whole message, escaped: this leaves
// room for four echoes of the longest message a page may send, or a result of a picture of up to
// 47 MiB, and keeps the host under 200 MiB resident with the memory that building such a text
// takes.
constexpr std::size_t kMaxQueuedOutputBytes = 64 * 1024 * 1024;

// Whether a text of this many bytes could be queued now; lets a caller skip building one that
// would be refused.
bool HasRoomForQueuedOutput(std::size_t bytes);

// One connection's share: the bytes of its texts taken and not yet given back. What is left is
// given back when the share goes.
class QueuedOutputShare {
public:
    QueuedOutputShare() = default;
    QueuedOutputShare(const QueuedOutputShare&) = delete;
    QueuedOutputShare& operator=(const QueuedOutputShare&) = delete;
    ~QueuedOutputShare();

    // False, and nothing taken, when the text would take the host past kMaxQueuedOutputBytes.
    bool Take(std::size_t textBytes);
    // For a text written; at most what was taken.
    void GiveBack(std::size_t textBytes);
    void GiveBackAll();

private:
    std::size_t bytes = 0;
};
