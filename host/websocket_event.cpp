#include "host/websocket_event.h"

#include "host/callback_record.h"
#include "host/capture_wrapper.h"
#include "host/console_print.h"
#include "host/echo_time.h"
#include "host/host_log.h"
#include "host/locker.h"
#include "host/utility.h"

#include <windows.h>

#include <exception>
#include <utility>

namespace {

const char kWelcomeText[] = "0,welcome!";
// Prefix of every JSON text the host sends to a page.
const char kResultPrefix[] = "1";

void ForgetIfPending(const std::shared_ptr<WebSocketConnection>& connection)
{
    CLockMgr<CLocker> guard(g_locker);
    if (g_pendingConnection.lock() == connection)
        g_pendingConnection.reset();
}

void HandleCommandText(const std::shared_ptr<WebSocketConnection>& connection,
                       const std::string& text)
{
    CLockMgr<CLocker> guard(g_locker);
    g_pendingConnection = connection;
    g_pendingMessage.clear();
    SonvikCaptureWrapper::HandleCommand(text);
}

void AnswerEcho(const std::shared_ptr<WebSocketConnection>& connection, const std::string& text)
{
    CLockMgr<CLocker> guard(g_locker);
    CallBackStru reply;
    reply.command = CUtility::HasVersion(text) ? "version" : "echo";
    g_lastRecvEchoTime = GetTickCount();
    reply.Content = text;
    connection->SendText(kResultPrefix + reply.ToJsonText());
}

void HandleFrame(const std::shared_ptr<WebSocketConnection>& connection, const std::string& payload)
{
    // Pages put one character of their own before the text; an empty message has none.
    const std::string text = payload.empty() ? std::string() : payload.substr(1);
    if (CUtility::HasAuthKey(text))
        HandleCommandText(connection, text);
    else
        AnswerEcho(connection, text);
}

} // namespace

void OnWebSocketEvent(const std::shared_ptr<WebSocketConnection>& connection, WebSocketEvent event,
                      const std::string& payload)
{
    switch (event) {
    case WebSocketEvent::Close:
        ForgetIfPending(connection);
        break;
    case WebSocketEvent::HandshakeDone:
        ConsolePrint("received MG_EV_WEBSOCKET_HANDSHAKE_DONE\n");
        connection->SendText(kWelcomeText);
        break;
    case WebSocketEvent::Frame:
        HandleFrame(connection, payload);
        break;
    }
}

void DeliverPendingMessage(int listenerId)
{
    CLockMgr<CLocker> guard(g_locker);
    // The owner is checked first: a connection of another listener is not locked here.
    if (g_pendingConnection.ListenerId() != listenerId || g_pendingMessage.empty())
        return;
    const std::shared_ptr<WebSocketConnection> connection = g_pendingConnection.lock();
    if (!connection)
        return;
    ConsolePrint("send\n");
    connection->SendText(std::move(g_pendingMessage));
    g_pendingConnection.reset();
    g_pendingMessage.clear();
}

void LogWebSocketHandlerFailure()
{
    try {
        throw;
    } catch (const std::exception& failure) {
        WriteLog(std::string("websocket handler failed: ") + failure.what());
    } catch (...) {
        WriteLog("websocket handler failed: unknown exception");
    }
}
