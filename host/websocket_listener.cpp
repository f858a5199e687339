#include "host/websocket_listener.h"

#include "host/websocket_session.h"

#include <boost/asio/ip/address_v4.hpp>

#include <limits>
#include <optional>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// Decimal, with blanks around it allowed: "8080, 8443" in the configuration means two ports.
std::optional<unsigned short> ParsePort(const std::string& portText)
{
    const size_t first = portText.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string digits = portText.substr(first, portText.find_last_not_of(" \t") - first + 1);
    if (digits.size() > 5)
        return std::nullopt;
    unsigned long port = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        port = port * 10 + static_cast<unsigned long>(digit - '0');
    }
    if (port == 0 || port > std::numeric_limits<unsigned short>::max())
        return std::nullopt;
    return static_cast<unsigned short>(port);
}

} // namespace

WebSocketListener::WebSocketListener(asio::io_context& context, int id, asio::ssl::context* tls)
    : acceptor(context), retryTimer(context), id(id), tls(tls)
{
}

bool WebSocketListener::Bind(const std::string& portText, std::string& errorText)
{
    const std::optional<unsigned short> port = ParsePort(portText);
    if (!port) {
        errorText = "invalid port";
        return false;
    }
    // Pages reach the host on this machine only. No address reuse: a port another program holds
    // is a failed bind, not a shared one.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), *port);
    error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        errorText = error.message();
        acceptor.close();
        return false;
    }
    Accept();
    return true;
}

void WebSocketListener::Accept()
{
    acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
        OnAccept(error, std::move(socket));
    });
}

void WebSocketListener::OnAccept(const error_code& error, tcp::socket socket)
{
    if (error == asio::error::operation_aborted)
        return;
    if (error) {
        retryTimer.expires_after(kAcceptRetryDelay);
        retryTimer.async_wait([this](const error_code& waitError) {
            if (!waitError)
                Accept();
        });
        return;
    }
    // The next accept first: a session that fails to start leaves the listener accepting.
    Accept();
    // Past the limit the socket closes as it goes out of scope.
    if (*openConnections < kMaxConnectionsPerListener)
        StartWebSocketSession(std::move(socket), id, tls, openConnections);
}
