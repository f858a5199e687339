#include "host/locker.h"

CLocker g_locker;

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
