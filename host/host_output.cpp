#include "host/host_output.h"

#include <algorithm>
#include <utility>

void HostOutputAccount::Join(const QueuedOutputShare& share, WebSocketConnectionRef connection)
{
    const std::lock_guard<std::mutex> hold(guard);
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
    for (const auto& entry : holdings)
        total += entry.first->Bytes();
    return total;
}

std::vector<HostOutputAccount::Holder> HostOutputAccount::NameHoldersToClose(Clock::time_point now)
{
    const std::lock_guard<std::mutex> hold(guard);
    // Each share's count is read once: its own thread may change it meanwhile.
    std::size_t left = 0;
    std::vector<std::pair<std::size_t, std::pair<const QueuedOutputShare* const, Holding>*>> idle;
    for (auto& entry : holdings) {
        const std::size_t bytes = entry.first->Bytes();
        if (entry.second.named)
            continue;
        left += bytes;
        if (bytes > 0 && !entry.first->TookLately(now))
            idle.emplace_back(bytes, &entry);
    }
    std::sort(idle.begin(), idle.end(),
              [](const auto& one, const auto& other) { return one.first > other.first; });
    std::vector<Holder> named;
    for (const auto& [bytes, entry] : idle) {
        if (left <= kHostOutputBound)
            break;
        entry->second.named = true;
        left -= bytes;
        named.push_back(Holder{entry->first, entry->second.connection});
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
    found->second.named = false;
    return false;
}

HostOutputAccount& HostOutput()
{
    static HostOutputAccount account;
    return account;
}
