// The stream policy of a page's connection: no limit on either direction, but each piece the
// page takes of what is written to it is told to its share of queued output, so that a page that
// stopped reading can be told from one that is still being sent a long text.
#pragma once

#include "host/queued_output.h"

#include <boost/beast/core/rate_policy.hpp>

#include <cstddef>
#include <limits>

class OutputProgress {
public:
    // The share must outlive the stream.
    void ReportTo(QueuedOutputShare& share) { reported = &share; }

private:
    friend class boost::beast::rate_policy_access;

    static constexpr std::size_t kUnlimited = (std::numeric_limits<std::size_t>::max)();

    std::size_t available_read_bytes() const noexcept { return kUnlimited; }
    std::size_t available_write_bytes() const noexcept { return kUnlimited; }
    void transfer_read_bytes(std::size_t) const noexcept {}
    // Called after each piece the socket took; a long text is written piece by piece.
    void transfer_write_bytes(std::size_t pieceBytes) noexcept
    {
        if (reported)
            reported->Taken(pieceBytes);
    }
    void on_timer() const noexcept {}

    QueuedOutputShare* reported = nullptr;
};
