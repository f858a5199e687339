// The threads of this process that started after a snapshot of its threads, such as the stand-in
// engine's report thread, held open so that a test can wait for them to end.
#pragma once

#include <windows.h>

#include <set>
#include <vector>

// The ids of this process's threads now.
std::set<DWORD> ThreadIds();

class StartedThreads {
public:
    // Opens the threads that run now and are not in the snapshot.
    explicit StartedThreads(const std::set<DWORD>& before);
    ~StartedThreads();
    StartedThreads(const StartedThreads&) = delete;
    StartedThreads& operator=(const StartedThreads&) = delete;

    size_t count() const { return m_threads.size(); }
    // True when every one has ended within the time.
    bool WaitForAll(DWORD timeoutMs) const;

private:
    std::vector<HANDLE> m_threads;
};
