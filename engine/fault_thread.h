// Lets a front end's crash handling be tested: an unhandled access violation on a thread of the
// engine's own.
#pragma once

// False when the thread cannot be started.
bool StartFaultingThread();
