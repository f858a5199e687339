// When the host last answered an echo or version message: a second instance is told "ok" only
// while a page has been talking to this host recently (or it started recently).
#pragma once

#include <windows.h>

#include <atomic>

// GetTickCount of the last echo or version reply; set when the process-wide objects are made.
extern std::atomic<DWORD> g_lastRecvEchoTime;

void InitLastRecvEchoTime();
