// One connection's share of text waiting to go out.
#include "host/queued_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace {

using Clock = QueuedOutputShare::Clock;
using std::chrono::milliseconds;

// A fixed starting time, so these tests pass explicit times and never read the real clock.
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

struct ShareCase {
    const char* name;
    std::size_t alreadyQueued;
    std::size_t textBytes;
    QueuedText kind;
    bool taken;
};

void PrintTo(const ShareCase& c, std::ostream* out)
{
    *out << c.name;
}

class QueuedOutputCases : public testing::TestWithParam<ShareCase> {};

// A Result is used to preload the share, since a Result can fill it where a Reply of the same size
// might be refused.
TEST_P(QueuedOutputCases, ATextIsTakenOnlyWithRoomAndARefusedOneTakesNothing)
{
    const ShareCase& c = GetParam();
    QueuedOutputShare share;
    if (c.alreadyQueued)
        ASSERT_TRUE(share.Take(c.alreadyQueued, QueuedText::Result));
    EXPECT_EQ(share.HasRoomFor(c.textBytes, c.kind), c.taken);
    EXPECT_EQ(share.Take(c.textBytes, c.kind), c.taken);
    // What is left after the case tells what it took.
    const std::size_t held = c.alreadyQueued + (c.taken ? c.textBytes : 0);
    share.GiveBack(held);
    // If a refused Take had kept anything, the whole share would not be free after giving back
    // only what was held.
    EXPECT_TRUE(share.HasRoomFor(kConnectionOutputShare, QueuedText::Reply));
}

// A Reply fits only if queued plus its size stays within kConnectionOutputShare: with 10 queued,
// share minus 10 fits and share minus 9 does not. A Result is taken whatever its size while the
// share is not yet spent, and refused once it is.
INSTANTIATE_TEST_SUITE_P(
    Share, QueuedOutputCases,
    testing::Values(
        ShareCase{"ReplyFillingTheShare", 0, kConnectionOutputShare, QueuedText::Reply, true},
        ShareCase{"ReplyPastTheShare", 0, kConnectionOutputShare + 1, QueuedText::Reply, false},
        ShareCase{"ReplyPastWhatIsLeft", 10, kConnectionOutputShare - 9, QueuedText::Reply, false},
        ShareCase{"ReplyInWhatIsLeft", 10, kConnectionOutputShare - 10, QueuedText::Reply, true},
        ShareCase{"ReplyAfterAResultSpentTheShare", 2 * kConnectionOutputShare, 1,
                  QueuedText::Reply, false},
        ShareCase{"ResultLargerThanTheShare", 0, 3 * kConnectionOutputShare, QueuedText::Result,
                  true},
        ShareCase{"ResultWhileTheShareIsNotSpent", kConnectionOutputShare - 1,
                  kConnectionOutputShare, QueuedText::Result, true},
        ShareCase{"ResultOnceTheShareIsSpent", kConnectionOutputShare, 1, QueuedText::Result,
                  false}),
    [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

TEST(QueuedOutput, WrittenTextsGiveTheirRoomBack)
{
    QueuedOutputShare share;
    ASSERT_TRUE(share.Take(kConnectionOutputShare / 2, QueuedText::Reply));
    ASSERT_TRUE(share.Take(kConnectionOutputShare / 2, QueuedText::Reply));
    EXPECT_FALSE(share.HasRoomFor(1, QueuedText::Reply));
    EXPECT_FALSE(share.HasRoomFor(1, QueuedText::Result));
    share.GiveBack(kConnectionOutputShare / 2);
    EXPECT_TRUE(share.HasRoomFor(kConnectionOutputShare / 2, QueuedText::Reply));
    EXPECT_FALSE(share.HasRoomFor(kConnectionOutputShare / 2 + 1, QueuedText::Reply));
    share.GiveBackAll();
    EXPECT_TRUE(share.HasRoomFor(kConnectionOutputShare, QueuedText::Reply));
}

TEST(QueuedOutput, WhatThePageTookLatelyCountsEachPieceOnceAndOnlyWithinTheLastWindow)
{
    QueuedOutputShare share;
    share.Taken(1000, kStart);
    share.Taken(2000, kStart + milliseconds(10));
    share.Taken(4000, kStart + milliseconds(1000));
    // Asking again gives the same sum, so TakenLately does not use pieces up.
    EXPECT_EQ(share.TakenLately(kStart + milliseconds(1000)), 7000u);
    EXPECT_EQ(share.TakenLately(kStart + milliseconds(1000)), 7000u);
    // At exactly one window after kStart, the piece taken at kStart still counts.
    EXPECT_EQ(share.TakenLately(kStart + kTakenLatelyWindow), 7000u);
    // One slice later, the pieces from 0 and 10 ms have dropped out, leaving the 4000 taken at
    // 1000 ms.
    EXPECT_EQ(share.TakenLately(kStart + kTakenLatelyWindow + kTakenLatelySlice), 4000u);
    EXPECT_EQ(share.TakenLately(kStart + kTakenLatelyWindow + milliseconds(1100)), 0u);
    // Long after, in a place an earlier slice held.
    share.Taken(8000, kStart + std::chrono::seconds(10));
    EXPECT_EQ(share.TakenLately(kStart + std::chrono::seconds(10)), 8000u);
}

TEST(QueuedOutput, APageTakingSteadilyHasTakenWhatTheLastWindowHeldThoughTheSlicesWentRound)
{
    QueuedOutputShare share;
    const Clock::time_point end = kStart + std::chrono::seconds(10);
    for (Clock::time_point now = kStart; now <= end; now += kTakenLatelySlice)
        share.Taken(1000, now);
    // One piece per slice over 10 s. At the end, the sum holds window/slice slices plus the one at
    // end, with no leftovers from earlier rounds.
    EXPECT_EQ(share.TakenLately(end), 1000u * (kTakenLatelyWindow / kTakenLatelySlice + 1));
}

TEST(QueuedOutput, APageTookLatelyWhenTheLastWindowHeldTheAmountAndNotWhenOnlyALongerTimeDid)
{
    QueuedOutputShare share;
    share.Taken(kTakenLatelyBytes / 2, kStart);
    share.Taken(kTakenLatelyBytes / 2, kStart + milliseconds(1900));
    EXPECT_TRUE(share.TookLately(kStart + milliseconds(1900)));
    // By 2100 ms the first half has left the window, so the amount is no longer reached.
    EXPECT_FALSE(share.TookLately(kStart + milliseconds(2100)));
    // However much a page takes, it is counted as having taken the amount.
    share.Taken(std::size_t(-1), kStart + milliseconds(2100));
    share.Taken(std::size_t(-1), kStart + milliseconds(2100));
    EXPECT_GE(share.TakenLately(kStart + milliseconds(2100)), kTakenLatelyBytes);
    EXPECT_TRUE(share.TookLately(kStart + milliseconds(2100)));
}

TEST(QueuedOutput, APageThatBeganToHoldWithinTheWindowTookLatelyThoughItTookNothing)
{
    QueuedOutputShare share;
    ASSERT_TRUE(share.Take(1000, QueuedText::Reply, kStart));
    EXPECT_EQ(share.TakenLately(kStart + milliseconds(1900)), 0u);
    // Taking room at kStart counts as recent until a full window has passed, though nothing was
    // recorded as taken.
    EXPECT_TRUE(share.TookLately(kStart + milliseconds(1900)));
    EXPECT_FALSE(share.TookLately(kStart + kTakenLatelyWindow));
}

} // namespace
