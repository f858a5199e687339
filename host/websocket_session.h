// One page's connection: the HTTP upgrade (after the TLS handshake on a TLS listener), then
// WebSocket messages in both directions. Every step runs on the thread of the listener that
// accepted it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The longest message a page may send: commands carry a watermark picture as base64 text. A
// longer one closes that connection.
constexpr std::size_t kMaxWebSocketMessageBytes = 16 * 1024 * 1024;

// The installation's allowed domains: a handshake that carries an Origin header is accepted only
// from a page they name. Set at start-up, before any listener starts.
extern std::vector<std::wstring> g_allowedDomains;

// The most text one connection may have waiting to go out. A result carries a whole picture as
// base64 and an echo a whole message: this leaves room for two echoes of the longest message even
// when escaping doubles them, or two results of a 24 MiB picture. A page that stops reading while
// more text piles up past it is closed.
constexpr std::size_t kMaxQueuedOutputBytes = 4 * kMaxWebSocketMessageBytes;

// Serves the accepted socket until it closes; tls is null on a plain listener and must outlive
// the connection. openConnections counts the listener's sessions: this one is counted there
// until it is gone.
void StartWebSocketSession(boost::asio::ip::tcp::socket socket, int listenerId,
                           boost::asio::ssl::context* tls,
                           std::shared_ptr<std::size_t> openConnections);
