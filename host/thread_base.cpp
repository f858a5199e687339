#include "host/thread_base.h"

#include <process.h>

CThreadBase::~CThreadBase()
{
    Stop(kDefaultStopTimeoutMs);
}

bool CThreadBase::Start()
{
    if (thread)
        return false;
    running = true;
    win::unique_handle_t created(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &CThreadBase::ThreadEntry, this, CREATE_SUSPENDED, &threadId)));
    if (!created) {
        running = false;
        return false;
    }
    if (ResumeThread(created.get()) == static_cast<DWORD>(-1)) {
        // It never ran a line of ours, so ending it here is safe; the handle closes with it.
        TerminateThread(created.get(), kForcedThreadExitCode);
        running = false;
        return false;
    }
    thread = std::move(created);
    return true;
}

bool CThreadBase::Stop(DWORD timeoutMs)
{
    running = false;
    if (!thread)
        return true;

    bool endedByItself = false;
    const DWORD start = GetTickCount();
    while (!HasTimedOut(start, GetTickCount(), timeoutMs)) {
        DWORD exitCode = 0;
        if (!GetExitCodeThread(thread.get(), &exitCode))
            continue;
        if (exitCode != STILL_ACTIVE) {
            endedByItself = true;
            break;
        }
        Sleep(kStopPollIntervalMs);
    }
    if (!endedByItself)
        TerminateThread(thread.get(), kForcedThreadExitCode);
    thread.reset();
    return endedByItself;
}

void CThreadBase::ThreadProc()
{
    while (running)
        Run();
    OnExit();
}

unsigned __stdcall CThreadBase::ThreadEntry(void* object)
{
    static_cast<CThreadBase*>(object)->ThreadProc();
    return 0;
}
