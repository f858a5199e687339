// The host's account of what all pages hold unread, through the shares that report to it.
#include "host/host_output.h"

#include "host/queued_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);
const Clock::time_point kIdleLongEnough = kStart + kTakenLatelyWindow;

std::vector<const QueuedOutputShare*> Named(HostOutputAccount& account, Clock::time_point now)
{
    std::vector<const QueuedOutputShare*> shares;
    for (const HostOutputAccount::Holder& holder : account.NameHoldersToClose(now))
        shares.push_back(holder.share);
    return shares;
}

struct Holdings {
    explicit Holdings(HostOutputAccount& account)
    {
        for (QueuedOutputShare* share : {&most, &middle, &least})
            share->Join(account, WebSocketConnectionRef());
    }
    QueuedOutputShare most;
    QueuedOutputShare middle;
    QueuedOutputShare least;
};

TEST(HostOutput, WithinTheBoundNoHolderIsNamed)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(kConnectionOutputShare, QueuedText::Reply, kStart));
    ASSERT_TRUE(pages.middle.Take(kHostOutputBound - kConnectionOutputShare, QueuedText::Reply,
                                  kStart));
    EXPECT_FALSE(account.IsPastBound());
    EXPECT_TRUE(Named(account, kIdleLongEnough).empty());
}

TEST(HostOutput, PastTheBoundTheIdleHoldersThatHoldTheMostAreNamedUntilItIsBackWithin)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.least.Take(40 * kMiB, QueuedText::Reply, kStart));
    ASSERT_TRUE(pages.most.Take(60 * kMiB, QueuedText::Reply, kStart));
    ASSERT_TRUE(pages.middle.Take(50 * kMiB, QueuedText::Reply, kStart));
    ASSERT_TRUE(account.IsPastBound());

    EXPECT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.most});
    EXPECT_FALSE(account.IsPastBound());
    // What a named holder still gives back has already left the whole.
    pages.most.GiveBackAll();
    ASSERT_TRUE(pages.middle.Take(40 * kMiB, QueuedText::Result, kStart));
    EXPECT_TRUE(account.IsPastBound());
    EXPECT_EQ(Named(account, kIdleLongEnough),
              std::vector<const QueuedOutputShare*>{&pages.middle});
}

TEST(HostOutput, AHolderThatTookLatelyIsNeverNamedHoweverMuchItHolds)
{
    HostOutputAccount account;
    Holdings pages(account);
    // A result may take a share past its end.
    ASSERT_TRUE(pages.most.Take(kHostOutputBound, QueuedText::Result, kStart));
    ASSERT_TRUE(pages.least.Take(kMiB, QueuedText::Reply, kStart));
    pages.most.Taken(kIdleLongEnough - std::chrono::milliseconds(1));

    EXPECT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.least});
    ASSERT_TRUE(pages.middle.Take(kMiB, QueuedText::Reply, kIdleLongEnough));
    EXPECT_TRUE(account.IsPastBound());
    EXPECT_TRUE(Named(account, kIdleLongEnough).empty());
}

TEST(HostOutput, AHolderIsIdleOnlyFromWhenItBeganToHold)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(kMiB, QueuedText::Reply, kStart));
    pages.most.GiveBackAll();
    ASSERT_TRUE(pages.most.Take(kHostOutputBound + 1, QueuedText::Result, kIdleLongEnough));
    EXPECT_TRUE(Named(account, kIdleLongEnough).empty());
    EXPECT_EQ(Named(account, kIdleLongEnough + kTakenLatelyWindow),
              std::vector<const QueuedOutputShare*>{&pages.most});
}

TEST(HostOutput, AShareThatGoesTakesItsBytesOutOfTheWhole)
{
    HostOutputAccount account;
    {
        Holdings pages(account);
        ASSERT_TRUE(pages.most.Take(kHostOutputBound + 1, QueuedText::Result, kStart));
        ASSERT_TRUE(account.IsPastBound());
    }
    EXPECT_FALSE(account.IsPastBound());
}

} // namespace
