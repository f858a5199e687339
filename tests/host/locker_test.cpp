/*
 * Tests the lock that CLocker provides through the CLockMgr guard. One thread may take it again
 * while holding it, and LockCount counts each hold. Another thread stays blocked until every guard
 * on the holding thread has ended.
 */
#include "host/locker.h"

#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<bool> g_otherThreadHadTheLock{false};

// Runs on a second thread. It sets the flag only after its guard has taken g_locker, so the flag
// shows when that thread got the lock.
DWORD WINAPI TakeTheLock(void*)
{
    CLockMgr<CLocker> guard(g_locker);
    g_otherThreadHadTheLock = true;
    return 0;
}

} // namespace

TEST(LockerTest, LockingTwiceOnOneThreadDoesNotBlockAndCountsBothLocks)
{
    // g_locker is shared by every test here, so each guard must end within its test to leave the
    // count at 0.
    CLockMgr<CLocker> outer(g_locker);
    EXPECT_EQ(g_locker.LockCount(), 1);
    {
        CLockMgr<CLocker> inner(g_locker);
        EXPECT_EQ(g_locker.LockCount(), 2);
    }
    EXPECT_EQ(g_locker.LockCount(), 1);
}

class LockerDepthTest : public ::testing::TestWithParam<int> {};

// Locks depth times and unlocks depth times directly. For depth 5 the count reaches 5 and then
// returns to 0.
TEST_P(LockerDepthTest, EveryNestedGuardIsUndoneWhenItsBlockEnds)
{
    CLocker locker;
    const int depth = GetParam();
    for (int i = 0; i < depth; ++i)
        locker.Lock();
    EXPECT_EQ(locker.LockCount(), depth);
    for (int i = 0; i < depth; ++i)
        locker.Unlock();
    EXPECT_EQ(locker.LockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, LockerDepthTest, ::testing::Values(1, 2, 5));

TEST(LockerTest, AnotherThreadWaitsUntilTheGuardEnds)
{
    g_otherThreadHadTheLock = false;
    win::unique_handle_t other;
    {
        CLockMgr<CLocker> guard(g_locker);
        other.reset(CreateThread(nullptr, 0, TakeTheLock, nullptr, 0, nullptr));
        ASSERT_TRUE(other);
        // With the guard still held, the other thread cannot finish within 200 ms, so the wait
        // times out.
        EXPECT_EQ(WaitForSingleObject(other.get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_FALSE(g_otherThreadHadTheLock);
    }
    // Ending the guard releases the lock. The other thread then takes it, sets the flag and exits,
    // within a 5000 ms bound.
    EXPECT_EQ(WaitForSingleObject(other.get(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(g_otherThreadHadTheLock);
    EXPECT_EQ(g_locker.LockCount(), 0);
}
