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

// Serves the accepted socket until it closes; tls is null on a plain listener and must outlive
// the connection. openConnections counts the listener's sessions: this one is counted there
// until it is gone.
void StartWebSocketSession(boost::asio::ip::tcp::socket socket, int listenerId,
                           boost::asio::ssl::context* tls,
                           std::shared_ptr<std::size_t> openConnections);
