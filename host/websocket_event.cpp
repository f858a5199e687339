/*
 * Turns the events of a page's connection into host actions, each under g_locker. A close drops
 * the connection from the pending slot and from the host's captures. A finished handshake gets the
 * welcome text. Each frame is either run as a command by the engine wrapper or sent back as an
 * echo reply. A result queued for a waiting page goes out later through DeliverPendingMessage, on
 * the listener thread that owns that connection.
 */
#include "host/websocket_event.h"

#include "host/capture_wrapper.h"
#include "host/console_print.h"
#include "host/echo_reply.h"
#include "host/echo_time.h"
#include "host/host_capture_record.h"
#include "host/host_log.h"
#include "host/locker.h"
#include "host/queued_output.h"
#include "host/utility.h"

#include <windows.h>

#include <exception>
#include <utility>

namespace {

const char kWelcomeText[] = "0,welcome!";

void ForgetIfPending(const std::shared_ptr<WebSocketConnection>& connection)
{
    CLockMgr<CLocker> guard(g_locker);
    // A pending slot that names some other connection is left as it is.
    if (g_pendingConnection.NamesSameAs(connection))
        g_pendingConnection.reset();
    HostCaptures().CallerGone(EngineCaller::Page(connection));
}

void SendAnswer(const std::shared_ptr<WebSocketConnection>& connection, std::string answer)
{
    // An empty answer sends nothing, so a command with no result gives the page no reply.
    if (!answer.empty())
        connection->SendText(std::move(answer), QueuedText::Result);
}

void HandleCommandText(const std::shared_ptr<WebSocketConnection>& connection,
                       const std::string& text)
{
    CLockMgr<CLocker> guard(g_locker);
    SendAnswer(connection,
               SonvikCaptureWrapper::HandleCommand(text, EngineCaller::Page(connection)));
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
    // The echo time is recorded only for a reply that fits; a refused echo closes the connection
    // without touching it.
    g_lastRecvEchoTime = GetTickCount();
    connection->SendText(MakeEchoReply(std::move(text)), QueuedText::Reply);
}

// The message is moved along rather than copied: it can be a long one.
void HandleFrame(const std::shared_ptr<WebSocketConnection>& connection, std::string message)
{
    // Pages put one character of their own before the text; an empty message has none.
    if (!message.empty())
        message.erase(0, 1);
    // A text that carries the key is a command; any other text is echoed back.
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
    // A connection that is gone leaves the message and the slot as they are.
    if (!connection)
        return;
    ConsolePrint("send\n");
    connection->SendText(std::move(g_pendingMessage), QueuedText::Result);
    // The slot is cleared under the same lock as the send, so a queued result goes out at most
    // once.
    g_pendingConnection.reset();
    g_pendingMessage.clear();
}

void LogWebSocketHandlerFailure()
{
    try {
        // Rethrowing works only while an exception is being handled; outside a catch block it
        // calls std::terminate.
        throw;
    } catch (const std::exception& failure) {
        WriteLog(std::string("websocket handler failed: ") + failure.what());
    } catch (...) {
        WriteLog("websocket handler failed: unknown exception");
    }
}
