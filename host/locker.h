// The host's one lock: a recursive critical section, taken only through CLockMgr guards.
#pragma once

#include <windows.h>

class CLocker {
public:
    CLocker();
    CLocker(const CLocker&) = delete;
    CLocker& operator=(const CLocker&) = delete;
    virtual ~CLocker();

    void Lock();
    void Unlock();

    // Locks not yet matched by unlocks, all threads together; read it while holding the lock.
    int LockCount() const { return lockCount; }

private:
    CRITICAL_SECTION criticalSection;
    int lockCount = 0;
};

// Holds the lock from construction to the end of its block.
template <typename Lock>
class CLockMgr {
public:
    explicit CLockMgr(Lock& lock) : locker(&lock) { locker->Lock(); }
    CLockMgr(const CLockMgr&) = delete;
    CLockMgr& operator=(const CLockMgr&) = delete;
    virtual ~CLockMgr() { locker->Unlock(); }

private:
    Lock* locker;
};

// Guards the result hand-off between the engine's callback and the WebSocket listeners.
extern CLocker g_locker;
