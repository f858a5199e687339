// A worker thread with a running flag: Run is called for as long as the flag is set, then OnExit
// once; Stop waits a bounded time and then ends the thread by force.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <atomic>

// The exit code of a thread that Stop had to end by force.
constexpr DWORD kForcedThreadExitCode = 258;
// How often Stop looks at the thread's exit code.
constexpr DWORD kStopPollIntervalMs = 30;
// The time-out of the stop in the destructor.
constexpr DWORD kDefaultStopTimeoutMs = 3000;

// True when at least timeoutMs have passed between two GetTickCount readings; the difference is
// taken unsigned, so the counter's wrap after 49.7 days does not end a wait early.
constexpr bool HasTimedOut(DWORD startTick, DWORD nowTick, DWORD timeoutMs)
{
    return static_cast<DWORD>(nowTick - startTick) >= timeoutMs;
}

class CThreadBase {
public:
    CThreadBase() = default;
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;
    virtual ~CThreadBase();

    // True when the thread runs; false when it could not be created or resumed, or when a thread
    // is already recorded (it must be stopped first).
    bool Start();
    // True when the thread ended by itself within timeoutMs, or when there was none.
    bool Stop(DWORD timeoutMs);

    void SetRunning(bool value) { running = value; }
    void StopRunning() { running = false; }
    bool IsRunning() const { return running; }

protected:
    virtual bool Run() { return false; }
    virtual bool OnExit() { return false; }

    // Whether a thread was started and not yet stopped; derived classes stop it in their own
    // destructor before the state their Run uses goes away.
    bool HasThread() const { return static_cast<bool>(thread); }

private:
    void ThreadProc();
    static unsigned __stdcall ThreadEntry(void* object);

    win::unique_handle_t thread;
    std::atomic<bool> running{false};
    unsigned threadId = 0;
};
