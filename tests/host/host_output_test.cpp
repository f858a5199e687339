// The host's account of what all pages hold unread, through the shares that count in it.
#include "host/host_output.h"

#include "host/queued_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kMiB = 1024 * 1024;
// Test times start an hour past the clock's zero point, and kIdleLongEnough is one full
// taken-lately window later; a holder untouched since kStart counts as idle there.
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);
const Clock::time_point kIdleLongEnough = kStart + kTakenLatelyWindow;

// Keeps the order NameHoldersToClose returns, so tests compare both which shares are named and in
// what order.
std::vector<const QueuedOutputShare*> Named(HostOutputAccount& account, Clock::time_point now)
{
    std::vector<const QueuedOutputShare*> shares;
    for (const HostOutputAccount::Holder& holder : account.NameHoldersToClose(now))
        shares.push_back(holder.share);
    return shares;
}

// Three shares joined to one account, each with a default connection reference; the names only say
// which share a test gives the most bytes.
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
    // Together the two takes hold exactly kHostOutputBound, which the account does not count as
    // past the bound.
    ASSERT_TRUE(pages.middle.Take(kHostOutputBound - kConnectionOutputShare, QueuedText::Reply,
                                  kStart));
    EXPECT_FALSE(account.IsPastBound());
    EXPECT_TRUE(Named(account, kIdleLongEnough).empty());
}

TEST(HostOutput, PastTheBoundTheIdleHoldersThatHoldTheMostAreNamedUntilItIsBackWithin)
{
    HostOutputAccount account;
    Holdings pages(account);
    // 40 + 60 + 50 = 150 MiB is past the bound. Only the 60 MiB holder is named, so the 90 MiB
    // that would be left counts as back within the bound.
    ASSERT_TRUE(pages.least.Take(40 * kMiB, QueuedText::Reply, kStart));
    ASSERT_TRUE(pages.most.Take(60 * kMiB, QueuedText::Reply, kStart));
    ASSERT_TRUE(pages.middle.Take(50 * kMiB, QueuedText::Reply, kStart));
    ASSERT_TRUE(account.IsPastBound());

    EXPECT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.most});
    // The named holder still holds its output until it is closed, but no other is named for it.
    EXPECT_TRUE(account.IsPastBound());
    // A second call names nobody, because the named holder's bytes already count as leaving even
    // though IsPastBound still reports past.
    EXPECT_TRUE(Named(account, kIdleLongEnough).empty());
    pages.most.GiveBackAll();
    EXPECT_FALSE(account.IsPastBound());

    // The middle share grows to 90 MiB, pushing the total past the bound again, and it is now the
    // idle holder with the most.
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
    // Taking kTakenLatelyBytes one millisecond before the moment of naming keeps this holder out,
    // so the 1 MiB holder is named in its place.
    pages.most.Taken(kTakenLatelyBytes, kIdleLongEnough - milliseconds(1));

    EXPECT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.least});
    pages.least.GiveBackAll();
    // This share begins holding at the moment of naming, so it has not yet been idle for a window
    // and nobody can be named.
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
    // GiveBackAll ends the first holding, so idle time starts again with this take and the share
    // is named only one full window later.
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
    // A zero-byte case skips the loop, whose zero interval would otherwise never advance now.
    if (c.pieceBytes > 0) {
        for (Clock::time_point now = kStart + c.interval; now <= end; now += c.interval)
            pages.most.Taken(c.pieceBytes, now);
    }
    const std::vector<const QueuedOutputShare*> named = Named(account, end);
    EXPECT_EQ(std::count(named.begin(), named.end(), &pages.most), c.named ? 1 : 0);
}

// How often a holder takes does not matter, only how many bytes land inside the window. Sixteen
// bytes every 50 ms is still named; 64 KiB every 100 ms is enough, while 64 KiB every 135 ms is
// not. A single piece of kTakenLatelyBytes one millisecond inside the window is also enough.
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

// Three holders past the bound, each holding so many MiB and having taken so many KiB of it in
// the last window, in pieces spread over it after a first piece the size of the system's socket
// buffers at the start: the ones named, in order.
struct RankingCase {
    const char* name;
    std::array<std::size_t, 3> heldMiB;
    std::array<std::size_t, 3> takenKiB;
    std::vector<std::size_t> named;
};

void PrintTo(const RankingCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostOutputRanking : public testing::TestWithParam<RankingCase> {};

TEST_P(HostOutputRanking, PastTheBoundThoseThatTookLeastLatelyAreNamedFirst)
{
    const RankingCase& c = GetParam();
    HostOutputAccount account;
    std::array<QueuedOutputShare, 3> shares;
    const Clock::time_point end = kStart + 3 * kTakenLatelyWindow;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        QueuedOutputShare& share = shares[i];
        share.Join(account, WebSocketConnectionRef());
        ASSERT_TRUE(share.Take(c.heldMiB[i] * kMiB, QueuedText::Result, kStart));
        // A first 2 MiB piece lands long before the last window, so it should not count toward
        // what the share took lately.
        share.Taken(2 * kMiB, kStart + milliseconds(10));
        constexpr std::size_t kPieces = 20;
        const std::size_t taken = c.takenKiB[i] * 1024;
        // The window's KiB are split into 20 pieces 95 ms apart, starting 50 ms into the last
        // window; any remainder adds one byte to the first pieces. For example, 100 KiB gives 20
        // pieces of 5120 bytes.
        for (std::size_t piece = 0; piece < kPieces; ++piece)
            share.Taken(taken / kPieces + (piece < taken % kPieces ? 1 : 0),
                        end - kTakenLatelyWindow + milliseconds(50) +
                            static_cast<int>(piece) * milliseconds(95));
    }
    std::vector<const QueuedOutputShare*> expected;
    for (std::size_t i : c.named)
        expected.push_back(&shares[i]);
    EXPECT_EQ(Named(account, end), expected);
}

// Holders that took less lately are named first, and among those that took the same amount the one
// holding more comes first. Naming stops once the rest is back within the bound. A holder that
// took 1024 KiB is never named, even though the total then stays past the bound.
INSTANTIATE_TEST_SUITE_P(
    Ranks, HostOutputRanking,
    testing::Values(
        // A page reading steadily at 300 KiB/s holds more than the one that stopped.
        RankingCase{"OneThatTookNothingBeforeOneThatTookSome", {72, 60, 0}, {600, 0, 0}, {1}},
        RankingCase{"TheLeastTakenFirstWhateverEachHolds", {60, 50, 40}, {100, 500, 900}, {0}},
        RankingCase{"InThatOrderUntilTheWholeIsBackWithin", {70, 60, 10}, {900, 300, 0}, {2, 1}},
        RankingCase{"OfThoseThatTookAsMuchTheOneHoldingMostFirst", {40, 60, 30}, {0, 0, 0}, {1}},
        RankingCase{"ThenOfThoseThatTookAsMuchTheOneHoldingMost", {70, 60, 5}, {200, 200, 0},
                    {2, 0}},
        RankingCase{"OneThatTookTheAmountIsNeverNamedThoughTheWholeStaysPast", {130, 20, 10},
                    {1024, 1000, 10}, {2, 1}}),
    [](const testing::TestParamInfo<RankingCase>& info) { return std::string(info.param.name); });

TEST(HostOutput, ANamedHolderIsNotClosedOnceItsLastWindowHoldsTheAmountAndIsClosedWhileNot)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(70 * kMiB, QueuedText::Result, kStart));
    ASSERT_TRUE(pages.middle.Take(60 * kMiB, QueuedText::Reply, kStart));
    // The moment of naming falls two and a half windows after kStart. The most share has taken
    // only 16 KiB and 500 KiB by then, against the middle share's 800 KiB, so most is named first.
    const Clock::time_point named = kStart + 5 * kTakenLatelyWindow / 2;
    pages.most.Taken(16 * 1024, named - milliseconds(1900));
    pages.most.Taken(500 * 1024, named - milliseconds(100));
    pages.middle.Taken(800 * 1024, named - milliseconds(1000));
    ASSERT_EQ(Named(account, named), std::vector<const QueuedOutputShare*>{&pages.most});

    // What it took just before it was named and what it took since make the amount within the
    // last window, though not within one that began with its first piece.
    const Clock::time_point closing = named + milliseconds(200);
    // From the closing moment, most's pieces 300 ms and 0 ms earlier add up to 1100 KiB, which
    // counts as enough, so it is spared and the middle share is named. The middle share's 800 +
    // 100 KiB does not count, so it stays to close.
    pages.most.Taken(600 * 1024, closing);
    EXPECT_FALSE(account.StillToClose(pages.most, closing));
    ASSERT_EQ(Named(account, closing), std::vector<const QueuedOutputShare*>{&pages.middle});
    pages.middle.Taken(100 * 1024, closing);
    EXPECT_TRUE(account.StillToClose(pages.middle, closing));
}

TEST(HostOutput, ANamedHolderThatTookARealAmountSinceIsNotClosedAndTheNextIsNamed)
{
    HostOutputAccount account;
    Holdings pages(account);
    ASSERT_TRUE(pages.most.Take(70 * kMiB, QueuedText::Result, kStart));
    ASSERT_TRUE(pages.middle.Take(60 * kMiB, QueuedText::Reply, kStart));
    ASSERT_EQ(Named(account, kIdleLongEnough), std::vector<const QueuedOutputShare*>{&pages.most});

    const Clock::time_point later = kIdleLongEnough + milliseconds(100);
    // Taking kTakenLatelyBytes after being named spares the holder, and the next candidate takes
    // its place.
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
    // A holder that was never named is not still to close, even when it is past the bound and
    // idle.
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
    // Destroying the shares when the scope ends removes their bytes from the account's total.
    EXPECT_FALSE(account.IsPastBound());
}

} // namespace
