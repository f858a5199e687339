/*
 * These tests drive CThreadBase through TestThread, whose Run calls a body chosen by each test and
 * counts its calls along with those of OnExit. The tests cover Stop when no thread was started,
 * when the worker keeps returning, when the worker never returns, and after the worker ended
 * itself through StopRunning. They also cover starting again after Stop, refusing a second Start,
 * and HasTimedOut's unsigned tick arithmetic across counter wraparound. On its first call, Run
 * opens a handle to its own thread and only then sets started. This lets a test wait for the
 * thread and read its exit code after the object has let go of its own handle.
 */
#include "host/thread_base.h"

#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// A worker whose Run is given by the test; it keeps a handle of its own thread so that the exit
// code can be read after Stop has closed the object's handle.
class TestThread : public CThreadBase {
public:
    explicit TestThread(std::function<void(TestThread&)> body) : body(std::move(body)) {}
    // Stops the worker before body and the counters are destroyed, since Run reads both.
    ~TestThread() override { Stop(kDefaultStopTimeoutMs); }

    DWORD ExitCode() const
    {
        DWORD code = 0;
        // GetExitCodeThread fails when there is no handle to query, and the tests that expect 0 or
        // kForcedThreadExitCode then fail on 0xFFFFFFFF.
        return GetExitCodeThread(ownThread.get(), &code) ? code : 0xFFFFFFFF;
    }

    std::atomic<int> runCalls{0};
    std::atomic<int> exitCalls{0};
    // Written by the worker before it sets started.
    win::unique_handle_t ownThread;
    std::atomic<bool> started{false};

protected:
    bool Run() override
    {
        // Run may be called many times, because the test that heeds the flag only expects runCalls
        // to be at least 1; the handle is opened on the first call alone.
        if (!started) {
            ownThread.reset(OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, GetCurrentThreadId()));
            started = true;
        }
        ++runCalls;
        body(*this);
        return true;
    }
    bool OnExit() override
    {
        ++exitCalls;
        return true;
    }

private:
    std::function<void(TestThread&)> body;
};

void WaitUntilStarted(const TestThread& thread)
{
    // Polls up to 500 times at 10 ms, about five seconds, before the assertion fails.
    for (int i = 0; i < 500 && !thread.started; ++i)
        Sleep(10);
    ASSERT_TRUE(thread.started);
}

void Nap(TestThread&) { Sleep(5); }
// Never returns, so the only way Stop can finish this thread is by force.
void IgnoreTheFlag(TestThread&) { Sleep(INFINITE); }

} // namespace

TEST(ThreadBaseTest, StopWithoutAStartedThreadReturnsTrueAtOnceAndClearsTheFlag)
{
    TestThread thread(Nap);
    // Sets the flag without creating a thread; Stop must still clear the flag, and the counters
    // prove that no Run or OnExit took place.
    thread.SetRunning(true);
    const DWORD before = GetTickCount();
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    // No thread to wait for: the time-out is not waited out.
    EXPECT_LT(GetTickCount() - before, kDefaultStopTimeoutMs);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.runCalls, 0);
    EXPECT_EQ(thread.exitCalls, 0);
}

TEST(ThreadBaseTest, StopOfAThreadThatHeedsTheFlagReturnsTrueWithExitCodeZeroAndRunsOnExitOnce)
{
    TestThread thread(Nap);
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    WaitUntilStarted(thread);
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    EXPECT_EQ(thread.ExitCode(), 0u);
    EXPECT_EQ(thread.exitCalls, 1);
    // Run may have been called several times before Stop, but OnExit runs exactly once.
    EXPECT_GE(thread.runCalls, 1);
}

TEST(ThreadBaseTest, StopOfAThreadThatIgnoresTheFlagEndsItByForceAfterTheTimeOut)
{
    TestThread thread(IgnoreTheFlag);
    ASSERT_TRUE(thread.Start());
    WaitUntilStarted(thread);
    const DWORD before = GetTickCount();
    // A false result marks a forced end. The elapsed time must be at least the time-out, less a 20
    // ms tolerance, and below the time-out plus two seconds.
    EXPECT_FALSE(thread.Stop(kDefaultStopTimeoutMs));
    const DWORD elapsed = GetTickCount() - before;
    // GetTickCount moves in steps of about 16 ms.
    EXPECT_GE(elapsed, kDefaultStopTimeoutMs - 20);
    EXPECT_LT(elapsed, kDefaultStopTimeoutMs + 2000);
    // Until the thread has fully ended, GetExitCodeThread reports STILL_ACTIVE, so the test waits
    // on the worker's own handle before reading the code.
    ASSERT_EQ(WaitForSingleObject(thread.ownThread.get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(thread.ExitCode(), kForcedThreadExitCode);
    // On the forced path OnExit is never reached.
    EXPECT_EQ(thread.exitCalls, 0);
}

TEST(ThreadBaseTest, StopRunningFromTheWorkerEndsTheThreadByItself)
{
    TestThread thread([](TestThread& self) { self.StopRunning(); });
    ASSERT_TRUE(thread.Start());
    WaitUntilStarted(thread);
    ASSERT_EQ(WaitForSingleObject(thread.ownThread.get(), 5000), WAIT_OBJECT_0);
    // StopRunning in the first Run is enough: Run is not called a second time, and OnExit still
    // runs once.
    EXPECT_EQ(thread.runCalls, 1);
    EXPECT_EQ(thread.exitCalls, 1);
    // Stop on a worker that already ended by itself still returns true and leaves the exit code at
    // 0.
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    EXPECT_EQ(thread.ExitCode(), 0u);
}

TEST(ThreadBaseTest, StartAfterStopRunsANewThread)
{
    TestThread thread(Nap);
    ASSERT_TRUE(thread.Start());
    WaitUntilStarted(thread);
    ASSERT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    // Both are cleared so that WaitUntilStarted waits for the new worker and Run opens a handle to
    // the new thread rather than keeping the old one.
    thread.ownThread.reset();
    thread.started = false;

    ASSERT_TRUE(thread.Start());
    WaitUntilStarted(thread);
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    EXPECT_EQ(thread.exitCalls, 2);
}

TEST(ThreadBaseTest, StartWhileAThreadIsRecordedIsRefused)
{
    TestThread thread(Nap);
    ASSERT_TRUE(thread.Start());
    // A second Start while the first thread is still recorded returns false, and the following
    // Stop still ends the first thread.
    EXPECT_FALSE(thread.Start());
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
}

struct TimeOutCase {
    const char* name;
    DWORD startTick;
    DWORD nowTick;
    DWORD timeoutMs;
    bool timedOut;
};

void PrintTo(const TimeOutCase& c, std::ostream* out) { *out << c.name; }

class ThreadBaseTimeOutTest : public ::testing::TestWithParam<TimeOutCase> {};

TEST_P(ThreadBaseTimeOutTest, TheWaitEndsOnlyWhenTheUnsignedDifferenceReachesTheTimeOut)
{
    const TimeOutCase& c = GetParam();
    EXPECT_EQ(HasTimedOut(c.startTick, c.nowTick, c.timeoutMs), c.timedOut);
}

// In CounterWrappedEarly, 0x10 minus 0xFFFFFF00 wraps to 0x110, which is 272, well short of 3000.
// In CounterWrappedOneShort the end tick itself wraps past zero, yet the difference is exactly
// 2999. A zero time-out counts as reached straight away.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadBaseTimeOutTest,
    ::testing::Values(
        TimeOutCase{"JustStarted", 1000, 1000, 3000, false},
        TimeOutCase{"OneShort", 1000, 3999, 3000, false},
        TimeOutCase{"Reached", 1000, 4000, 3000, true},
        TimeOutCase{"CounterWrappedEarly", 0xFFFFFF00u, 0x00000010u, 3000, false},
        TimeOutCase{"CounterWrappedOneShort", 0xFFFFFF00u, 0xFFFFFF00u + 2999u, 3000, false},
        TimeOutCase{"CounterWrappedReached", 0xFFFFFF00u, 0xFFFFFF00u + 3000u, 3000, true},
        TimeOutCase{"ZeroTimeOut", 5, 5, 0, true}),
    [](const ::testing::TestParamInfo<TimeOutCase>& info) { return std::string(info.param.name); });
