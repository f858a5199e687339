// The host's WebSocket server: up to two listeners (the ws port and a second port that speaks TLS
// when enabled), each on a thread of its own that runs its connections' events in turns of up to
// 100 ms and, after each turn, sends the queued result to the page waiting for it.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

// How long startServer waits for a listener to report its bind.
constexpr DWORD kListenerStartTimeoutMs = 20000;
// How long Stop waits for each listener thread.
constexpr DWORD kListenerStopTimeoutMs = 2000;
// One turn of a listener: it bounds both the delay of a queued result and the time to see stop.
constexpr DWORD kListenerPollIntervalMs = 100;

class CWebSocketServer {
public:
    CWebSocketServer();
    CWebSocketServer(const CWebSocketServer&) = delete;
    CWebSocketServer& operator=(const CWebSocketServer&) = delete;
    ~CWebSocketServer();

    // Whether the second listener speaks TLS; set before startServer.
    void SetSslEnabled(bool enabled) { sslEnabled = enabled; }
    // Starts the listeners whose port text is not empty; true when each of them bound its port.
    // After a failure nothing listens.
    bool startServer(std::string wsPort, std::string wssPort);
    // True while a listener can serve pages.
    bool IsRunning() const { return plainStarted || tlsStarted; }
    // Ends both listeners (each waited for up to kListenerStopTimeoutMs).
    void Stop();

    // The body of a listener thread.
    void RunListener(bool isTls);

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> plainStarted{false};
    std::atomic<bool> tlsStarted{false};
    std::string wsPort;
    std::string wssPort;
    win::unique_handle_t plainThread;
    win::unique_handle_t tlsThread;
    bool sslEnabled = false;
    // Auto-reset: a listener signals it once its bind has succeeded or failed.
    win::unique_handle_t startEvent;
};

// Runs work on the thread of the listener with this id, which alone may touch its connections;
// nothing happens when no such listener runs.
void PostToListener(int listenerId, std::function<void()> work);

// Asks the listener with this id to send the queued result at once, on its own thread, rather
// than after its turn; nothing happens when no such listener runs.
void WakeListener(int listenerId);

// Thread procedures; the argument is the server.
unsigned __stdcall PlainListenerThread(void* server);
unsigned __stdcall TlsListenerThread(void* server);
