// The engine holding. The engine's reports name no capture, so the engine is held by one plug-in
// object at a time, its holder: the holding keeps the holder, the reports still owed (one for each
// start) and when it began. Each finish report settles the oldest start owed and goes to the
// holder, so that no object receives a report made for another.
#pragma once

#include <windows.h>

class SonvikCaptureAPI;

// The tests' build of the library shortens the bound with this definition; users have no setting.
#ifndef ENGINE_HOLDING_BOUND_MS
#define ENGINE_HOLDING_BOUND_MS (2 * 60 * 1000)
#endif

// How long after it began a holding may refuse other objects: an engine that never reports would
// otherwise keep every other page from capturing for good.
constexpr ULONGLONG kEngineHoldingBoundMs = ENGINE_HOLDING_BOUND_MS;

class EngineHolding {
public:
    // Whether a capture of this object is refused now: another holds the engine (or its holder
    // has gone with reports still owed), and the holding is younger than the bound.
    bool Refuses(const SonvikCaptureAPI* caller) const;
    // A start about to be made for this object; counted before the engine is called, since the
    // engine may report inside the call. With no one holding, or past the bound, the starts still
    // owed are given up and a new holding begins.
    void Starting(SonvikCaptureAPI* caller);
    // The start just counted for this object threw: it owes no report.
    void StartThrew(const SonvikCaptureAPI* caller);
    // A finish report, of whatever type, settles the oldest start owed. Returns the object it goes
    // to: the holder, or null when the holder has gone or no one holds.
    SonvikCaptureAPI* Settle();
    // The object is being destroyed: what it is owed stays owed and goes to no one.
    void Gone(const SonvikCaptureAPI* object);

private:
    bool Held() const { return m_reportsOwed > 0; }
    void End();

    unsigned m_reportsOwed = 0;
    ULONGLONG m_beganTick = 0;
};

// Guarded by g_captureLock.
extern EngineHolding g_engineHolding;

// The holder, through which the engine's reports and clipboard requests find their object: null
// when no one holds, or when the holder has gone with reports still owed. Guarded by
// g_captureLock and changed by g_engineHolding alone.
extern SonvikCaptureAPI* g_captureApi;
