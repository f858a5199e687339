#include "host/host_output.h"

#include "host/queued_output.h"

#include <algorithm>

void HostOutputAccount::Join(const QueuedOutputShare& share, WebSocketConnectionRef connection)
{
    const std::lock_guard<std::mutex> hold(guard);
    holdings[&share].connection = std::move(connection);
}

void HostOutputAccount::Leave(const QueuedOutputShare& share)
{
    const std::lock_guard<std::mutex> hold(guard);
    const auto found = holdings.find(&share);
    if (found == holdings.end())
        return;
    if (!found->second.named)
        total -= found->second.bytes;
    holdings.erase(found);
}

void HostOutputAccount::Add(const QueuedOutputShare& share, std::size_t bytes)
{
    const std::lock_guard<std::mutex> hold(guard);
    Holding& holding = holdings[&share];
    holding.bytes += bytes;
    if (!holding.named)
        total += bytes;
}

void HostOutputAccount::Remove(const QueuedOutputShare& share, std::size_t bytes)
{
    const std::lock_guard<std::mutex> hold(guard);
    Holding& holding = holdings[&share];
    holding.bytes -= bytes;
    if (!holding.named)
        total -= bytes;
}

bool HostOutputAccount::IsPastBound() const
{
    const std::lock_guard<std::mutex> hold(guard);
    return total > kHostOutputBound;
}

std::vector<HostOutputAccount::Holder> HostOutputAccount::NameHoldersToClose(Clock::time_point now)
{
    const std::lock_guard<std::mutex> hold(guard);
    std::vector<std::pair<const QueuedOutputShare* const, Holding>*> idle;
    for (auto& entry : holdings) {
        const Holding& holding = entry.second;
        if (!holding.named && holding.bytes > 0 &&
            now - entry.first->LastTaken() >= kTakenLatelyWindow)
            idle.push_back(&entry);
    }
    std::sort(idle.begin(), idle.end(),
              [](const auto* left, const auto* right) {
                  return left->second.bytes > right->second.bytes;
              });
    std::vector<Holder> named;
    for (auto* entry : idle) {
        if (total <= kHostOutputBound)
            break;
        entry->second.named = true;
        total -= entry->second.bytes;
        named.push_back(Holder{entry->first, entry->second.connection});
    }
    return named;
}

HostOutputAccount& HostOutput()
{
    static HostOutputAccount account;
    return account;
}
