// The host's log: one line per message appended to "lensbridge.log" in the work folder, and the
// message on the debugger output.
#pragma once

#include <windows.h>

#include <string>

// "year-month-day hour:minute:second" TAB ticks TAB process id TAB message CR LF, numbers without
// leading zeros.
std::string FormatLogLine(const SYSTEMTIME& localTime, DWORD ticks, DWORD processId,
                          const std::string& message);

// Opens the file for this line alone, sharing it, so other threads and processes can append too.
// A file that cannot be opened loses the line.
void WriteLog(std::string message);
