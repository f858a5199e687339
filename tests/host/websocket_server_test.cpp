/*
 * These tests run CWebSocketServer on loopback ports and talk to it over real Boost.Beast
 * WebSocket connections, checking that each new connection is first greeted with "0,welcome!".
 * They cover the start rules for the two port texts and the TLS setting, port texts that cannot
 * bind or are held by another socket, Stop being quick and repeatable, and starting again. One
 * test swaps the engine's init entry point for one that throws, to show that a failing handler
 * ends only its own connection. Ports come from FreePort, which lets the system pick one and then
 * releases it before the server binds.
 */
#include "host/websocket_server.h"

#include "host/capture_wrapper.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <windows.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

// A port no one listens on at the moment the test asks.
unsigned short FreePort()
{
    asio::io_context context;
    // Binding port 0 lets the system pick a free port. The acceptor closes on return, so the port
    // is free again, but another socket could take it before the server binds.
    tcp::acceptor probe(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

std::string PortText(unsigned short port)
{
    return std::to_string(port);
}

// The first text a page receives on a plain WebSocket connection, or nothing when the port does
// not serve.
std::optional<std::string> FirstText(unsigned short port)
{
    // A failure to connect, handshake or read throws system_error, which becomes nullopt, so a
    // port with no server reads as not served.
    try {
        asio::io_context context;
        websocket::stream<tcp::socket> ws(context);
        ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        ws.handshake("127.0.0.1", "/");
        beast::flat_buffer buffer;
        ws.read(buffer);
        std::string text = beast::buffers_to_string(buffer.data());
        ws.close(websocket::close_code::normal);
        return text;
    } catch (const boost::system::system_error&) {
        return std::nullopt;
    }
}

// A page on a plain WebSocket connection, greeted; a read that gets nothing within its time fails.
class Page {
public:
    explicit Page(unsigned short port) : ws(context)
    {
        ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        const DWORD timeoutMs = 10000;
        // Without this receive time-out, a blocking read on a server that never answers would hang
        // the test; on Windows the value is a DWORD count of milliseconds.
        setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO,
                   reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
        ws.handshake("127.0.0.1", "/");
        // Each page consumes the greeting here, so its later reads return only replies.
        EXPECT_EQ(Read(), "0,welcome!");
    }

    void Send(const std::string& text) { ws.write(asio::buffer(text)); }

    // Nothing when the host closed the connection.
    std::optional<std::string> Read()
    {
        beast::flat_buffer buffer;
        boost::system::error_code error;
        // The error_code overload reports a closed connection or an expired time-out as an error
        // value instead of throwing.
        ws.read(buffer, error);
        if (error)
            return std::nullopt;
        return beast::buffers_to_string(buffer.data());
    }

private:
    asio::io_context context;
    websocket::stream<tcp::socket> ws;
};

// Puts an engine entry point in place for one test.
class EngineInitOverride {
public:
    explicit EngineInitOverride(InitScreenCaptureWFunc replacement)
        : saved(g_pfnInitScreenCaptureW)
    {
        // Replaces the global entry point. The destructor restores the saved one, even when an
        // assertion ends the test early, so later tests see the original.
        g_pfnInitScreenCaptureW = replacement;
    }
    ~EngineInitOverride() { g_pfnInitScreenCaptureW = saved; }

private:
    const InitScreenCaptureWFunc saved;
};

int CAPTURE_ENGINE_CALL ThrowingInitScreenCapture(const wchar_t*)
{
    throw std::runtime_error("the engine failed");
}

// Holds a port the way another program would.
class PortHolder {
public:
    // Keeps the bound acceptor for its whole lifetime, so the port stays taken while the holder
    // exists.
    PortHolder() : acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}
    unsigned short Port() const { return acceptor.local_endpoint().port(); }

private:
    asio::io_context context;
    tcp::acceptor acceptor;
};

TEST(WebSocketServerTest, BothPortsEmptyStartsNothing)
{
    CWebSocketServer server;
    // With both port texts empty, the start counts as a success, yet nothing runs.
    EXPECT_TRUE(server.startServer("", ""));
    EXPECT_FALSE(server.IsRunning());
}

TEST(WebSocketServerTest, PlainListenerGreetsAPageUntilStopped)
{
    const unsigned short port = FreePort();
    CWebSocketServer server;
    ASSERT_TRUE(server.startServer(PortText(port), ""));
    EXPECT_TRUE(server.IsRunning());
    EXPECT_EQ(FirstText(port), "0,welcome!");

    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    // Once stopped, the port no longer accepts connections, so FirstText gets nothing.
    EXPECT_EQ(FirstText(port), std::nullopt);
}

TEST(WebSocketServerTest, SecondPortAloneWithoutTlsServesPlainWebSocket)
{
    const unsigned short port = FreePort();
    CWebSocketServer server;
    server.SetSslEnabled(false);
    ASSERT_TRUE(server.startServer("", PortText(port)));
    EXPECT_TRUE(server.IsRunning());
    EXPECT_EQ(FirstText(port), "0,welcome!");
}

TEST(WebSocketServerTest, TlsWithoutCertificateFilesDoesNotStart)
{
    CWebSocketServer server;
    server.SetSslEnabled(true);
    EXPECT_FALSE(server.startServer("", PortText(FreePort())));
    EXPECT_FALSE(server.IsRunning());
}

struct BadPortCase {
    const char* label;
    std::string portText;
    // Test output names the case, not its bytes.
    friend void PrintTo(const BadPortCase& c, std::ostream* out) { *out << c.label; }
};

class WebSocketServerBadPortTest : public ::testing::TestWithParam<BadPortCase> {};

TEST_P(WebSocketServerBadPortTest, PlainListenerThatCannotBindDoesNotStart)
{
    CWebSocketServer server;
    EXPECT_FALSE(server.startServer(GetParam().portText, ""));
    EXPECT_FALSE(server.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, WebSocketServerBadPortTest,
    ::testing::Values(BadPortCase{"letters", "abc"}, BadPortCase{"zero", "0"},
                      BadPortCase{"tooLarge", "70000"}, BadPortCase{"withHost", "127.0.0.1:80"}),
    [](const ::testing::TestParamInfo<BadPortCase>& info) { return info.param.label; });

TEST(WebSocketServerTest, PortTextWithBlanksAroundIsServed)
{
    const unsigned short port = FreePort();
    CWebSocketServer server;
    ASSERT_TRUE(server.startServer(" " + PortText(port) + " ", ""));
    EXPECT_EQ(FirstText(port), "0,welcome!");
}

TEST(WebSocketServerTest, PortHeldByAnotherProgramDoesNotStart)
{
    PortHolder holder;
    CWebSocketServer server;
    EXPECT_FALSE(server.startServer(PortText(holder.Port()), ""));
    EXPECT_FALSE(server.IsRunning());
}

TEST(WebSocketServerTest, FailedSecondListenerStopsThePlainOneToo)
{
    PortHolder holder;
    const unsigned short plainPort = FreePort();
    CWebSocketServer server;
    server.SetSslEnabled(false);
    // The plain port was free, yet once the second listener fails nothing serves it, so the failed
    // start leaves no listener behind.
    EXPECT_FALSE(server.startServer(PortText(plainPort), PortText(holder.Port())));
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(FirstText(plainPort), std::nullopt);
}

TEST(WebSocketServerTest, StopTwiceReturnsAtOnceTheSecondTime)
{
    CWebSocketServer server;
    ASSERT_TRUE(server.startServer(PortText(FreePort()), ""));
    server.Stop();
    const DWORD start = GetTickCount();
    server.Stop();
    // No listener is waited for again.
    EXPECT_LT(GetTickCount() - start, kListenerStopTimeoutMs);
    EXPECT_FALSE(server.IsRunning());
}

TEST(WebSocketServerTest, StopEndsAListenerWithinAFewTurns)
{
    CWebSocketServer server;
    ASSERT_TRUE(server.startServer(PortText(FreePort()), ""));
    const DWORD start = GetTickCount();
    server.Stop();
    EXPECT_LT(GetTickCount() - start, kListenerStopTimeoutMs);
}

TEST(WebSocketServerTest, AHandlerThatThrowsEndsOnlyItsOwnConnection)
{
    const EngineInitOverride throwing(&ThrowingInitScreenCapture);
    const unsigned short port = FreePort();
    CWebSocketServer server;
    ASSERT_TRUE(server.startServer(PortText(port), ""));
    Page bystander(port);
    Page failing(port);

    // The test expects this message to end the failing page's connection, so its Read gets
    // nothing.
    failing.Send("0{\"CmdType\":0,\"AuthKey\":\"a key that the engine fails on\"}");
    EXPECT_EQ(failing.Read(), std::nullopt);

    // The other page is still answered: its reply holds the text after the leading 'x' in a
    // Content field, and a new connection is still greeted.
    bystander.Send("xstill served");
    const std::optional<std::string> reply = bystander.Read();
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->find("\"Content\":\"still served\""), std::string::npos) << *reply;
    EXPECT_EQ(FirstText(port), "0,welcome!");
}

TEST(WebSocketServerTest, StartsAgainAfterStop)
{
    const unsigned short port = FreePort();
    CWebSocketServer server;
    ASSERT_TRUE(server.startServer(PortText(port), ""));
    server.Stop();
    // The same port can be bound again right after Stop.
    ASSERT_TRUE(server.startServer(PortText(port), ""));
    EXPECT_EQ(FirstText(port), "0,welcome!");
}

} // namespace
