// The running host's side of the single-instance hand-over: a second instance sends its command
// over the pipe, and this host either takes it ("ok") or answers "error" and ends.
#pragma once

#include "host/named_pipe.h"

#include <windows.h>

#include <string>

// A host whose last echo reply (or start) is older than this gives way to the new instance.
constexpr DWORD kEchoTimeoutMs = 6000;

extern CNamedPipe g_pipeServer;

// The answer to a hand-over arriving intervalMs after the last echo reply: "ok" or "error".
const char* HandoverAnswer(DWORD intervalMs);

// The pipe's message callback: answers one received PipeMsgStru, then takes its command or
// requests the exit. Always true.
bool OnPipeMessage(void* message);

// Starts listening for hand-overs on the pipe named pipeName.
void StartPipeListener(const std::wstring& pipeName);
// Ends the listener before the records it uses go away; hand-overs meanwhile get "error".
void StopPipeListener(const std::wstring& pipeName);
