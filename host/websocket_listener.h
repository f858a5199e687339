// Accepts pages' connections on one loopback port and starts a session for each, on the thread
// that runs its io_context.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <string>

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

    boost::asio::ip::tcp::acceptor acceptor;
    const int id;
    boost::asio::ssl::context* tls;
};
