/*
 * Lists this process's threads by id. StartedThreads opens, for waiting only, each thread that is
 * missing from an earlier list. A test takes ThreadIds before it starts the work and builds
 * StartedThreads after it, so that only new threads are held; the handles stay open until
 * destruction.
 */
#include "tests/plugin/started_threads.h"

#include <tlhelp32.h>

std::set<DWORD> ThreadIds()
{
    std::set<DWORD> ids;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    // A failed snapshot gives an empty set.
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // The system-wide snapshot holds every process's threads, so only those owned by this process
    // are kept.
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            ids.insert(entry.th32ThreadID);
    }
    ::CloseHandle(snapshot);
    return ids;
}

StartedThreads::StartedThreads(const std::set<DWORD>& before)
{
    for (DWORD id : ThreadIds()) {
        // Threads from the earlier snapshot are never waited for.
        if (before.count(id))
            continue;
        // A thread that has ended meanwhile cannot be opened, and needs no waiting for.
        if (HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id))
            m_threads.push_back(thread);
    }
}

StartedThreads::~StartedThreads()
{
    for (HANDLE thread : m_threads)
        ::CloseHandle(thread);
}

bool StartedThreads::WaitForAll(DWORD timeoutMs) const
{
    // No wait call is made with zero handles.
    if (m_threads.empty())
        return true;
    // Waits on all the handles together, and is true only when every one is signalled in time; a
    // timeout or failure gives false.
    return ::WaitForMultipleObjects(static_cast<DWORD>(m_threads.size()), m_threads.data(), TRUE,
                                    timeoutMs) == WAIT_OBJECT_0;
}
