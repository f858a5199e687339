// One connection's share of text waiting to go out.
#include "host/queued_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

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
    EXPECT_TRUE(share.HasRoomFor(kConnectionOutputShare, QueuedText::Reply));
}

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

} // namespace
