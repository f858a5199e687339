#include "host/websocket_event.h"

#include "host/capture_wrapper.h"
#include "host/console_print.h"
#include "host/echo_reply.h"
#include "host/echo_time.h"
#include "host/host_log.h"
#include "host/locker.h"
#include "host/queued_output.h"
#include "host/utility.h"

#include <windows.h>

#include <exception>
#include <utility>

namespace {

const char kWelcomeText[] = "0,welcome!";

// Call on the connection's own listener thread. The owner is checked first: a connection of
// another listener is not locked here.
bool Names(const WebSocketConnectionRef& named,
           const std::shared_ptr<WebSocketConnection>& connection)
{
    return named.ListenerId() == connection->ListenerId() && named.lock() == connection;
}

void ForgetIfPending(const std::shared_ptr<WebSocketConnection>& connection)
{
    CLockMgr<CLocker> guard(g_locker);
    if (Names(g_pendingConnection, connection))
        g_pendingConnection.reset();
    if (Names(g_capturingConnection, connection))
        g_capturingConnection.reset();
}

// Another page's capture is under way while its page is still there.
bool CapturesForAnotherPage(const std::shared_ptr<WebSocketConnection>& connection)
{
    return !g_capturingConnection.expired() && !Names(g_capturingConnection, connection);
}

void HandleCommandText(const std::shared_ptr<WebSocketConnection>& connection,
                       const std::string& text)
{
    CLockMgr<CLocker> guard(g_locker);
    // The capture under way keeps its report, its record and its slot: this page is answered
    // on its own.
    if (CapturesForAnotherPage(connection)) {
        std::string answer = SonvikCaptureWrapper::AnswerWhileAnotherCaptures(text);
        if (!answer.empty())
            connection->SendText(std::move(answer), QueuedText::Result);
        return;
    }
    g_pendingConnection = connection;
    g_pendingMessage.clear();
    if (SonvikCaptureWrapper::HandleCommand(text))
        g_capturingConnection = connection;
}

void AnswerEcho(const std::shared_ptr<WebSocketConnection>& connection, std::string text)
{
    CLockMgr<CLocker> guard(g_locker);
    // Closed as SendText would close it, before the reply takes the memory it could not be
    // queued in.
    if (!connection->HasRoomFor(EchoReplySize(text), QueuedText::Reply)) {
        WriteLog(kOutputPastShareLogLine);
        connection->Close();
        return;
    }
    g_lastRecvEchoTime = GetTickCount();
    connection->SendText(MakeEchoReply(std::move(text)), QueuedText::Reply);
}

// The message is moved along rather than copied: it can be a long one.
void HandleFrame(const std::shared_ptr<WebSocketConnection>& connection, std::string message)
{
    // Pages put one character of their own before the text; an empty message has none.
    if (!message.empty())
        message.erase(0, 1);
    if (CUtility::HasAuthKey(message))
        HandleCommandText(connection, message);
    else
        AnswerEcho(connection, std::move(message));
}

} // namespace

void OnWebSocketEvent(const std::shared_ptr<WebSocketConnection>& connection, WebSocketEvent event,
                      std::string payload)
{
    switch (event) {
    case WebSocketEvent::Close:
        ForgetIfPending(connection);
        break;
    case WebSocketEvent::HandshakeDone:
        ConsolePrint("received MG_EV_WEBSOCKET_HANDSHAKE_DONE\n");
        connection->SendText(kWelcomeText, QueuedText::Reply);
        break;
    case WebSocketEvent::Frame:
        HandleFrame(connection, std::move(payload));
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
    connection->SendText(std::move(g_pendingMessage), QueuedText::Result);
    g_pendingConnection.reset();
    g_pendingMessage.clear();
    // Its page has the report: another page may capture now.
    g_capturingConnection.reset();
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
