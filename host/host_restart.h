// The host's self-restart: a hidden new instance whose whole command line is DEFAULT_CMD_PARAMS,
// after an unhandled exception and after the periodic restart timer.
#pragma once

#include <windows.h>

#include <atomic>

// A command that starts the host without capturing (CmdType -1).
constexpr char DEFAULT_CMD_PARAMS[] = "{\"CmdType\":-1, \"AuthKey\":\"\"}";
constexpr wchar_t DEFAULT_CMD_PARAMS_W[] = L"{\"CmdType\":-1, \"AuthKey\":\"\"}";

// Set once a fault restart has begun and never cleared: from then on a hand-over is answered
// "error", so the new instance waits for this process to end. The message loop does not read
// it: the process ends from the faulting thread, not through the loop.
extern std::atomic<bool> g_faultRestarting;

// Starts the new instance; whether it started is not known to the caller.
void StartNewHostProcess();

// The unhandled-exception filter: logs, starts the new instance and ends this process with
// exit code 0. It never returns.
LONG WINAPI ExceptionFilter(EXCEPTION_POINTERS* exception);

// Sends every fault that nothing handles through the restart: installs ExceptionFilter and
// routes the C++ runtime's termination (an exception no code catches) to the same path.
void InstallFaultRestart();
