#include "host/host_capture_record.h"

// How long a holding refuses other callers at most, from its beginning. Read in this file alone,
// so that a test build of the program may compile it with a bound of its own.
#ifndef ENGINE_HOLDING_BOUND_MS
#define ENGINE_HOLDING_BOUND_MS (2 * 60 * 1000)
#endif

HostCaptureRecord& HostCaptures()
{
    static HostCaptureRecord record(ENGINE_HOLDING_BOUND_MS);
    return record;
}
