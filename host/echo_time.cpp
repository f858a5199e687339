/*
 * Stores the last echo tick, seeded with the tick count during static initialisation.
 */
#include "host/echo_time.h"

std::atomic<DWORD> g_lastRecvEchoTime{0};

void InitLastRecvEchoTime()
{
    g_lastRecvEchoTime = GetTickCount();
}

namespace {
const bool echoTimeInitialised = (InitLastRecvEchoTime(), true);
}
