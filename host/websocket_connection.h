#pragma once

#include <cstddef>
#include <memory>
#include <string>

// What a text is to the share it is queued in (queued_output.h).
enum class QueuedText;

// A page's WebSocket connection as the rest of the host sees it. Connections live on their
// listener's thread and may close at any time, so other code names one only through
// WebSocketConnectionRef and locks it when it needs it.
class WebSocketConnection
{
public:
    virtual ~WebSocketConnection() = default;

    // Queues one text frame; the text is kept until it is written. A text that has no room in
    // the connection's share of queued output (queued_output.h) closes the connection instead.
    // Call it only on the listener thread that owns the connection, as Close and HasRoomFor.
    virtual void SendText(std::string text, QueuedText kind) = 0;

    // Whether SendText would queue such a text now; lets a caller skip building one that would
    // be refused.
    virtual bool HasRoomFor(std::size_t textBytes, QueuedText kind) const = 0;

    // Ends the connection at once, without a close handshake: the page may not be reading.
    virtual void Close() = 0;

    // The id of the listener that accepted the connection; each listener has its own.
    virtual int ListenerId() const = 0;
};

// Names a connection without keeping it alive, together with the id of its listener, so that
// other threads can tell which listener owns it without locking it: a connection is locked, and
// so may be destroyed, only on its own listener's thread.
class WebSocketConnectionRef
{
public:
    WebSocketConnectionRef() = default;
    // Call on the connection's own listener thread.
    WebSocketConnectionRef(const std::shared_ptr<WebSocketConnection>& connection)
        : connection(connection), listenerId(connection ? connection->ListenerId() : 0)
    {
    }

    // Empty when no connection is named or the connection is gone. Call only on the thread of
    // ListenerId().
    std::shared_ptr<WebSocketConnection> lock() const { return connection.lock(); }
    bool expired() const { return connection.expired(); }
    // 0 when no connection is named.
    int ListenerId() const { return listenerId; }
    // Whether both name one connection, gone or not; safe on any thread, as it locks neither.
    bool NamesSameAs(const WebSocketConnectionRef& other) const
    {
        return listenerId != 0 && other.listenerId != 0 && !connection.owner_before(other.connection) &&
               !other.connection.owner_before(connection);
    }
    void reset()
    {
        connection.reset();
        listenerId = 0;
    }

private:
    std::weak_ptr<WebSocketConnection> connection;
    int listenerId = 0;
};
