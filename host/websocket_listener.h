// Accepts pages' connections on one loopback port and starts a session for each, on the thread
// that runs its io_context.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

// The most connections one listener serves at once; a page uses one or two. A connection past it
// is closed as soon as it is accepted.
constexpr std::size_t kMaxConnectionsPerListener = 500;
// After a failed accept the listener waits this long before it accepts again, so that an error
// that repeats does not keep its thread busy.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

class WebSocketListener {
public:
    // tls: null for a plain listener; it must outlive the listener and its connections.
    WebSocketListener(boost::asio::io_context& context, int id, boost::asio::ssl::context* tls);

    // Binds 127.0.0.1 at the port that portText names (decimal, 1 to 65535, blanks
    // around it allowed) and starts
    // accepting. On failure errorText tells why.
    bool Bind(const std::string& portText, std::string& errorText);

private:
    void Accept();
    void OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer retryTimer;
    const int id;
    boost::asio::ssl::context* tls;
    // Shared with the sessions, which outlive the listener: they end with its io_context.
    const std::shared_ptr<std::size_t> openConnections = std::make_shared<std::size_t>(0);
};
