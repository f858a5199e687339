// The host's account of what all pages hold unread, through the shares that count in it.
#include "host/host_output.h"

#include "host/queued_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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
    // The named holder still holds its output until it is closed, but no other is named for it.
    EXPECT_TRUE(account.IsPastBound());
    EXPECT_TRUE(Named(account, kIdleLongEnough).empty());
    pages.most.GiveBackAll();
    EXPECT_FALSE(account.IsPastBound());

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
    pages.most.Taken(kTakenLatelyBytes, kIdleLongEnough - milliseconds(1));

    EXPECT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.least});
    pages.least.GiveBackAll();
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

// How a page past the bound takes its output: a piece of pieceBytes every interval, over three
// windows.
struct TakingCase {
    const char* name;
    std::size_t pieceBytes;
    milliseconds interval;
    bool named;
};

void PrintTo(const TakingCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostOutputTaking : public testing::TestWithParam<TakingCase> {};

TEST_P(HostOutputTaking, AHolderIsNamedUnlessItTookARealAmountLatelyHoweverOftenItTook)
{
    const TakingCase& c = GetParam();
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(kHostOutputBound + 1, QueuedText::Result, kStart));
    const Clock::time_point end = kStart + 3 * kTakenLatelyWindow;
    if (c.pieceBytes > 0) {
        for (Clock::time_point now = kStart + c.interval; now <= end; now += c.interval)
            pages.most.Taken(c.pieceBytes, now);
    }
    const std::vector<const QueuedOutputShare*> named = Named(account, end);
    EXPECT_EQ(std::count(named.begin(), named.end(), &pages.most), c.named ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, HostOutputTaking,
    testing::Values(
        TakingCase{"NothingAtAll", 0, milliseconds(0), true},
        TakingCase{"AFewBytesEveryFractionOfASecond", 16, milliseconds(50), true},
        TakingCase{"ALittleLessThanTheAmountInEachWindow", 64 * 1024, milliseconds(135), true},
        TakingCase{"TheAmountInEachWindow", 64 * 1024, milliseconds(100), false},
        TakingCase{"TheAmountAtOnceJustWithinTheWindow", kTakenLatelyBytes,
                   kTakenLatelyWindow - milliseconds(1), false}),
    [](const testing::TestParamInfo<TakingCase>& info) { return std::string(info.param.name); });

TEST(HostOutput, ANamedHolderThatTookARealAmountSinceIsNotClosedAndTheNextIsNamed)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(70 * kMiB, QueuedText::Result, kStart));
    ASSERT_TRUE(pages.middle.Take(60 * kMiB, QueuedText::Reply, kStart));
    ASSERT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.most});

    const Clock::time_point later = kIdleLongEnough + milliseconds(100);
    pages.most.Taken(kTakenLatelyBytes, later);
    EXPECT_FALSE(account.StillToClose(pages.most, later));
    EXPECT_EQ(Named(account, later), std::vector<const QueuedOutputShare*>{&pages.middle});
    EXPECT_TRUE(account.StillToClose(pages.middle, later));
}

TEST(HostOutput, OnlyANamedHolderIsStillToClose)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(kHostOutputBound + 1, QueuedText::Result, kStart));
    EXPECT_FALSE(account.StillToClose(pages.most, kIdleLongEnough));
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
