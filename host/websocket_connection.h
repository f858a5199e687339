#pragma once

#include <memory>
#include <string>

// A page's WebSocket connection as the rest of the host sees it. Connections live on their
// listener's thread and may close at any time, so other code names one only through
// WebSocketConnectionRef and locks it when it needs it.
class WebSocketConnection
{
public:
    virtual ~WebSocketConnection() = default;

    // Queues one text frame. Call it only on the listener thread that owns the connection.
    virtual void SendText(const std::string& text) = 0;

    // The id of the listener that accepted the connection; each listener has its own.
    virtual int ListenerId() const = 0;
};

// Empty (expired) when no connection is named or the connection is gone.
using WebSocketConnectionRef = std::weak_ptr<WebSocketConnection>;
