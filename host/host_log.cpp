#include "host/host_log.h"

#include "common/unique_handle.h"
#include "host/utility.h"

#include <cstdio>

namespace {

// The lock's byte lies 2^62 bytes in, far past any log.
constexpr DWORD kLogTurnLockOffsetHigh = 0x40000000;

} // namespace

std::string FormatLogLine(const SYSTEMTIME& localTime, DWORD ticks, DWORD processId,
                          const std::string& message)
{
    char prefix[96] = {};
    snprintf(prefix, sizeof prefix, "%u-%u-%u %u:%u:%u\t%lu\t%lu\t", localTime.wYear, localTime.wMonth,
             localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond,
             static_cast<unsigned long>(ticks), static_cast<unsigned long>(processId));
    return prefix + message + "\r\n";
}

void WriteLog(std::string message)
{
    OutputDebugStringA(message.c_str());
    OutputDebugStringA("\r\n");

    static const std::wstring logPath = GetWritableFolder() + L"\\lensbridge.log";
    static const DWORD processId = GetCurrentProcessId();

    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string line = FormatLogLine(now, GetTickCount(), processId, message);

    // Append-only access: each write lands at the end of the file, whoever else appends.
    win::unique_file log(CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log)
        return;
    // Where appends are emulated (end of file looked up, then written), two processes can write
    // at the same end and one line is lost: writers take turns through a lock on a byte range
    // that no write ever reaches. Closing the handle releases it.
    OVERLAPPED turn = {};
    turn.OffsetHigh = kLogTurnLockOffsetHigh;
    const bool locked = LockFileEx(log.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    DWORD written = 0;
    WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    if (locked)
        UnlockFileEx(log.get(), 0, 1, 0, &turn);
}
