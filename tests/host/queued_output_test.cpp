// The host's one ceiling on text waiting to go out, shared by every connection.
#include "host/queued_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

namespace {

TEST(QueuedOutput, SharesTakeUpToTheCeilingTogetherAndARefusedTakeTakesNothing)
{
    QueuedOutputShare first;
    QueuedOutputShare second;
    ASSERT_TRUE(first.Take(kMaxQueuedOutputBytes - 10));
    EXPECT_TRUE(HasRoomForQueuedOutput(10));
    EXPECT_FALSE(HasRoomForQueuedOutput(11));
    EXPECT_FALSE(second.Take(11));
    EXPECT_TRUE(second.Take(10));
    EXPECT_FALSE(first.Take(1));
}

TEST(QueuedOutput, AWrittenTextGivesItsBytesBack)
{
    QueuedOutputShare share;
    ASSERT_TRUE(share.Take(kMaxQueuedOutputBytes / 2));
    ASSERT_TRUE(share.Take(kMaxQueuedOutputBytes / 2));
    EXPECT_FALSE(HasRoomForQueuedOutput(1));
    share.GiveBack(kMaxQueuedOutputBytes / 2);
    EXPECT_TRUE(HasRoomForQueuedOutput(kMaxQueuedOutputBytes / 2));
    EXPECT_FALSE(HasRoomForQueuedOutput(kMaxQueuedOutputBytes / 2 + 1));
    share.GiveBackAll();
    EXPECT_TRUE(HasRoomForQueuedOutput(kMaxQueuedOutputBytes));
}

TEST(QueuedOutput, AShareThatGoesGivesBackWhatItHeld)
{
    {
        QueuedOutputShare share;
        ASSERT_TRUE(share.Take(kMaxQueuedOutputBytes));
        EXPECT_FALSE(HasRoomForQueuedOutput(1));
    }
    EXPECT_TRUE(HasRoomForQueuedOutput(kMaxQueuedOutputBytes));
}

TEST(QueuedOutput, TwoThreadsTakingAtOnceFillTheCeilingExactly)
{
    constexpr std::size_t kChunk = 1024;
    std::size_t taken[2] = {};
    QueuedOutputShare shares[2];
    auto fill = [&](int index) {
        while (shares[index].Take(kChunk))
            taken[index] += kChunk;
    };
    std::thread other(fill, 1);
    fill(0);
    other.join();
    EXPECT_EQ(taken[0] + taken[1], kMaxQueuedOutputBytes);
}

} // namespace
