// The stream policy of a page's connection: no limit on either direction, but it remembers when
// the page last took any of the bytes written to it, so that a page that stopped reading can be
// told from one that is still being sent a long text.
#pragma once

#include <boost/beast/core/rate_policy.hpp>

#include <chrono>
#include <cstddef>
#include <limits>

class OutputProgress {
public:
    std::chrono::steady_clock::time_point LastTaken() const { return lastTaken; }

private:
    friend class boost::beast::rate_policy_access;

    static constexpr std::size_t kUnlimited = (std::numeric_limits<std::size_t>::max)();

    std::size_t available_read_bytes() const noexcept { return kUnlimited; }
    std::size_t available_write_bytes() const noexcept { return kUnlimited; }
    void transfer_read_bytes(std::size_t) const noexcept {}
    // Called after each piece the socket took; a long text is written piece by piece.
    void transfer_write_bytes(std::size_t) noexcept { lastTaken = std::chrono::steady_clock::now(); }
    void on_timer() const noexcept {}

    std::chrono::steady_clock::time_point lastTaken{};
};
