// The plug-in's record of the captures its scripting objects asked for, in order, each with its
// object. The engine's reports name no start: each report settles the first capture started and
// goes to that capture's object alone, so that no object receives a picture made for another.
#pragma once

#include "common/capture_record.h"

#include <windows.h>

class SonvikCaptureAPI;

// The tests' build of the library shortens the bound with this definition; users have no setting.
#ifndef ENGINE_HOLDING_BOUND_MS
#define ENGINE_HOLDING_BOUND_MS (2 * 60 * 1000)
#endif

// How long after a holding began other objects are refused: an engine that never reports would
// otherwise keep every other page from capturing for good.
constexpr ULONGLONG kEngineHoldingBoundMs = ENGINE_HOLDING_BOUND_MS;

// A capture's caller is its scripting object; null is no one (an object that went, or a capture
// given up).
using PluginCaptureRecord = CaptureRecord<SonvikCaptureAPI*>;

// Guarded by g_captureLock.
extern PluginCaptureRecord g_captureRecord;

// The object of the first capture in the record, through which the engine's clipboard requests
// find their object: null when the record is empty or that capture is for no one. Guarded by
// g_captureLock and kept by g_captureRecord alone.
extern SonvikCaptureAPI* g_captureApi;
