// What the host does with the events of a page's WebSocket connection: greet it, answer echo and
// version texts, and hand commands to the engine wrapper. Runs on the connection's listener
// thread.
#pragma once

#include "host/websocket_connection.h"

#include <memory>
#include <string>

enum class WebSocketEvent {
    Close,
    HandshakeDone,
    Frame,
};

// payload: the whole message of a Frame event; empty for the other events.
void OnWebSocketEvent(const std::shared_ptr<WebSocketConnection>& connection, WebSocketEvent event,
                      std::string payload);

// Sends the queued result when the waiting connection belongs to this listener; a listener runs
// it after each turn of its connections' events.
void DeliverPendingMessage(int listenerId);

// Logs the exception being handled; call it only inside a catch block. A failing handler ends at
// most its own connection and the listener goes on.
void LogWebSocketHandlerFailure();
