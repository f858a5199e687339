#include "host/locker.h"

// Built before, and destroyed after, every other global object: the globals that take it (the pipe
// server among them) may still do so while they are destroyed at process exit.
CLocker g_locker __attribute__((init_priority(101)));

CLocker::CLocker()
{
    InitializeCriticalSection(&criticalSection);
}

CLocker::~CLocker()
{
    DeleteCriticalSection(&criticalSection);
}

void CLocker::Lock()
{
    EnterCriticalSection(&criticalSection);
    ++lockCount;
}

void CLocker::Unlock()
{
    --lockCount;
    LeaveCriticalSection(&criticalSection);
}
