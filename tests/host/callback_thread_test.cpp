/*
 * Checks CallbackThread, a worker that calls its run callback again and again on its own thread,
 * then its exit callback once, each with the argument given to Start. The derived test workers set
 * their callbacks in one of two ways: as free functions that write into an Observations record, or
 * as their own member functions. WaitFor polls until the worker's effects show. Stop, a cleared
 * running flag and destruction are each shown to end the loop.
 */
#include "host/callback_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// What a worker's callbacks saw; the argument the thread is started with points here.
struct Observations {
    std::atomic<int> runCalls{0};
    std::atomic<int> exitCalls{0};
    std::atomic<DWORD> runThreadId{0};
    std::atomic<DWORD> exitThreadId{0};
    std::atomic<void*> exitArgument{nullptr};
};

bool CountRun(void* argument)
{
    auto* seen = static_cast<Observations*>(argument);
    seen->runThreadId = GetCurrentThreadId();
    ++seen->runCalls;
    // The pause keeps the loop from spinning. At 5 ms a call, a loop that was still going would
    // add runs during the 50 ms checks below.
    Sleep(5);
    return true;
}

bool CountExit(void* argument)
{
    auto* seen = static_cast<Observations*>(argument);
    seen->exitThreadId = GetCurrentThreadId();
    seen->exitArgument = argument;
    ++seen->exitCalls;
    return true;
}

// Sets its callbacks as a derived worker (the pipe server) does.
class FunctionThread : public CallbackThread {
public:
    void UseCallbacks(bool withRun, bool withExit)
    {
        if (withRun)
            runCallback.SetFunction(CountRun);
        if (withExit)
            exitCallback.SetFunction(CountExit);
    }
};

// Binds its own members, and ends its thread from its loop as the pipe's listen loop does.
class SelfEndingThread : public CallbackThread {
public:
    SelfEndingThread()
    {
        runCallback.SetMemberFunction(this, &SelfEndingThread::Loop);
        exitCallback.SetMemberFunction(this, &SelfEndingThread::Done);
    }
    // Stops here because Loop and Done use this object's members, which are already destroyed by
    // the time the base destructor runs.
    ~SelfEndingThread() override { Stop(500); }

    std::atomic<int> loops{0};
    std::atomic<bool> done{false};

private:
    bool Loop(void*)
    {
        if (++loops == 3)
            StopRunning();
        return true;
    }
    bool Done(void*)
    {
        done = true;
        return true;
    }
};

template <typename Predicate>
bool WaitFor(Predicate predicate)
{
    // Polls up to 500 times, 10 ms apart, so a test waits about five seconds before it fails.
    for (int i = 0; i < 500; ++i) {
        if (predicate())
            return true;
        Sleep(10);
    }
    return false;
}

} // namespace

TEST(CallbackThreadTest, BothCallbacksGetTheStartArgumentOnTheWorkerThread)
{
    Observations seen;
    FunctionThread thread;
    thread.UseCallbacks(true, true);
    ASSERT_TRUE(thread.Start(&seen));
    ASSERT_TRUE(WaitFor([&] { return seen.runCalls > 0; }));
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    EXPECT_EQ(seen.exitCalls, 1);
    EXPECT_EQ(seen.exitArgument, &seen);
    EXPECT_NE(seen.runThreadId, GetCurrentThreadId());
    // Run and exit both ran on the same worker thread, not on the test's thread.
    EXPECT_EQ(seen.exitThreadId, seen.runThreadId);
}

struct MissingCallbackCase {
    const char* name;
    bool withRun;
    bool withExit;
};

void PrintTo(const MissingCallbackCase& c, std::ostream* out) { *out << c.name; }

class CallbackThreadMissingTest : public ::testing::TestWithParam<MissingCallbackCase> {};

TEST_P(CallbackThreadMissingTest, AnEmptyCallbackIsSkippedWithoutAnException)
{
    Observations seen;
    FunctionThread thread;
    thread.UseCallbacks(GetParam().withRun, GetParam().withExit);
    ASSERT_TRUE(thread.Start(&seen));
    // Without a run callback there is nothing to wait for, so the test gives the worker 50 ms to
    // start before stopping it.
    if (GetParam().withRun)
        ASSERT_TRUE(WaitFor([&] { return seen.runCalls > 0; }));
    else
        Sleep(50);
    EXPECT_TRUE(thread.Stop(kDefaultStopTimeoutMs));
    EXPECT_EQ(seen.exitCalls, GetParam().withExit ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallbackThreadMissingTest,
                         ::testing::Values(MissingCallbackCase{"NoRunCallback", false, true},
                                           MissingCallbackCase{"NoExitCallback", true, false},
                                           MissingCallbackCase{"NoCallbackAtAll", false, false}),
                         [](const ::testing::TestParamInfo<MissingCallbackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CallbackThreadTest, AMemberLoopThatClearsTheFlagEndsItsThreadAndRunsTheExitCallback)
{
    SelfEndingThread thread;
    ASSERT_TRUE(thread.Start(nullptr));
    ASSERT_TRUE(WaitFor([&] { return thread.done.load(); }));
    // Loop cleared the flag on its third call, so no fourth call followed.
    EXPECT_EQ(thread.loops, 3);
    EXPECT_FALSE(thread.IsRunning());
    // Stop on a thread that has already ended still succeeds.
    EXPECT_TRUE(thread.Stop(500));
}

TEST(CallbackThreadTest, DestroyingARunningThreadStopsItBeforeItsCallbacksGo)
{
    Observations seen;
    {
        FunctionThread thread;
        thread.UseCallbacks(true, true);
        ASSERT_TRUE(thread.Start(&seen));
        ASSERT_TRUE(WaitFor([&] { return seen.runCalls > 0; }));
    }
    EXPECT_EQ(seen.exitCalls, 1);
    // Leaving the scope destroyed a FunctionThread, which calls no Stop itself. The base
    // destructor therefore stopped the worker and ran the exit callback, and the count must not
    // grow afterwards.
    const int runsAtDestruction = seen.runCalls;
    Sleep(50);
    EXPECT_EQ(seen.runCalls, runsAtDestruction);
}
