/*
 * Keeps one holding per joined share, its connection and a named flag, in a map under one mutex.
 * Byte counts are not stored: each is read from its share when needed, so totals reflect what the
 * shares hold at that moment. NameHoldersToClose marks holders to close. StillToClose then lets
 * the share's own thread confirm a mark or clear it.
 */
#include "host/host_output.h"

#include <algorithm>
#include <utility>

void HostOutputAccount::Join(const QueuedOutputShare& share, WebSocketConnectionRef connection)
{
    const std::lock_guard<std::mutex> hold(guard);
    // operator[] creates the holding on first join. Joining again replaces only the connection and
    // keeps the named flag.
    holdings[&share].connection = std::move(connection);
}

void HostOutputAccount::Leave(const QueuedOutputShare& share)
{
    const std::lock_guard<std::mutex> hold(guard);
    holdings.erase(&share);
}

bool HostOutputAccount::IsPastBound() const
{
    const std::lock_guard<std::mutex> hold(guard);
    return Total() > kHostOutputBound;
}

std::size_t HostOutputAccount::Total() const
{
    std::size_t total = 0;
    // Runs only with guard already held; its one caller is IsPastBound.
    for (const auto& entry : holdings)
        total += entry.first->Bytes();
    return total;
}

std::vector<HostOutputAccount::Holder> HostOutputAccount::NameHoldersToClose(Clock::time_point now)
{
    const std::lock_guard<std::mutex> hold(guard);
    struct Idle {
        std::size_t taken;
        std::size_t bytes;
        std::pair<const QueuedOutputShare* const, Holding>* entry;
    };
    // Each share's count is read once: its own thread may change it meanwhile.
    std::size_t left = 0;
    std::vector<Idle> idle;
    for (auto& entry : holdings) {
        const std::size_t bytes = entry.first->Bytes();
        // Named shares stay out of left, as if already gone, so calling again while they close
        // names only the shortfall.
        if (entry.second.named)
            continue;
        left += bytes;
        if (bytes > 0 && !entry.first->TookLately(now))
            idle.push_back(Idle{entry.first->TakenLately(now), bytes, &entry});
    }
    // Least taken lately first, and of equal takers the larger holder first. For example, holders
    // of 50 MiB and 40 MiB that took the same come out 50 then 40.
    std::sort(idle.begin(), idle.end(), [](const Idle& one, const Idle& other) {
        return one.taken != other.taken ? one.taken < other.taken : one.bytes > other.bytes;
    });
    std::vector<Holder> named;
    for (const Idle& holder : idle) {
        if (left <= kHostOutputBound)
            break;
        // With 200 MiB unnamed and a bound of 128 MiB, naming 50 MiB leaves 150 MiB, and naming 40
        // MiB leaves 110 MiB. The loop then stops, so a third idle holder is spared.
        holder.entry->second.named = true;
        left -= holder.bytes;
        named.push_back(Holder{holder.entry->first, holder.entry->second.connection});
    }
    return named;
}

bool HostOutputAccount::StillToClose(const QueuedOutputShare& share, Clock::time_point now)
{
    const std::lock_guard<std::mutex> hold(guard);
    const auto found = holdings.find(&share);
    if (found == holdings.end() || !found->second.named)
        return false;
    if (!share.TookLately(now))
        return true;
    // A page that took its output again is cleared, so a later NameHoldersToClose can weigh it
    // anew.
    found->second.named = false;
    return false;
}

HostOutputAccount& HostOutput()
{
    static HostOutputAccount account;
    return account;
}
