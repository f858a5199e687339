// The capture under way: the object that g_captureApi names started it, and it lasts until the
// engine has sent a finish report for every start made for that object, or until the object goes.
// Meanwhile a capture from another object is refused, but for a while only: an engine that never
// reports would otherwise keep every other page from capturing for as long as its page stays open.
#pragma once

#include <windows.h>

// The tests' build of the library shortens the bound with this definition; users have no setting.
#ifndef CAPTURE_UNDER_WAY_LIMIT_MS
#define CAPTURE_UNDER_WAY_LIMIT_MS (2 * 60 * 1000)
#endif

// How long after the last start made for it a capture that has not reported holds other objects off.
constexpr ULONGLONG kCaptureUnderWayLimitMs = CAPTURE_UNDER_WAY_LIMIT_MS;

class CaptureUnderWay {
public:
    // True while a report is still owed and the last start is younger than the bound.
    bool HoldsOff() const;
    // A start made for the capturing object: it owes one more report and renews the bound.
    void Started();
    // One start is settled: the engine sent a finish report (of whatever type), or the start
    // failed where the plug-in saw it and owes none.
    void Settled();
    // Nothing more is owed: the capturing object has gone, or another takes the engine over.
    void End();

private:
    unsigned m_reportsOwed = 0;
    ULONGLONG m_lastStartTick = 0;
};

// Guarded by g_captureLock.
extern CaptureUnderWay g_captureUnderWay;
