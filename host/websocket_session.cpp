#include "host/websocket_session.h"

#include "common/allowed_domains.h"
#include "host/host_log.h"
#include "host/host_output.h"
#include "host/output_progress.h"
#include "host/queued_output.h"
#include "host/refused_origin_log.h"
#include "host/websocket_connection.h"
#include "host/websocket_event.h"
#include "host/websocket_server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;

// A peer that stalls in the TLS handshake, the HTTP request or the WebSocket handshake is
// dropped after this; an open WebSocket may stay idle as long as the page likes.
constexpr std::chrono::seconds kHandshakeTimeout{30};
// An upgrade request has no body; a larger one is not a page talking to us.
constexpr std::uint64_t kMaxRequestBodyBytes = 64 * 1024;
// A read buffer that grew past this for a long message is given back once the message is read.
constexpr std::size_t kReadBufferKeptBytes = 64 * 1024;
// A page that has taken none of its queued output for this long has stopped reading: its
// connection ends, and the texts it held go with it. A page that reads takes even a long result
// in moments.
constexpr std::chrono::seconds kStalledOutputTimeout{30};
// A message is read in pieces of at most this, so that reading can wait between two of them
// while the host's queued output is past its bound.
constexpr std::size_t kReadPieceBytes = 256 * 1024;
// While the host's queued output is past its bound, a connection that added to it or waits to
// read looks this often for holders to close.
constexpr std::chrono::milliseconds kHostOutputCheckInterval{250};

using PlainStream = beast::basic_stream<asio::ip::tcp, asio::any_io_executor, OutputProgress>;
using TlsStream = beast::ssl_stream<PlainStream>;

// Each is closed on its own listener's thread, the only one that may touch it, and only if the
// page has not taken its output lately by then: it may have gone on reading since it was named.
void CloseForHostOutput(const std::vector<HostOutputAccount::Holder>& named)
{
    for (const HostOutputAccount::Holder& holder : named) {
        PostToListener(holder.connection.ListenerId(), [holder] {
            // While the connection is held open, so is its share.
            const auto open = holder.connection.lock();
            if (!open ||
                !HostOutput().StillToClose(*holder.share, std::chrono::steady_clock::now()))
                return;
            WriteLog(kHostOutputPastBoundLogLine);
            open->Close();
        });
    }
}

template <typename Stream>
class WebSocketSession : public WebSocketConnection,
                         public std::enable_shared_from_this<WebSocketSession<Stream>> {
public:
    template <typename... StreamArguments>
    WebSocketSession(int listenerId, std::shared_ptr<std::size_t> openConnections,
                     StreamArguments&&... streamArguments)
        : listenerId(listenerId), openConnections(std::move(openConnections)),
          ws(std::forward<StreamArguments>(streamArguments)...),
          stallTimer(beast::get_lowest_layer(ws).get_executor()),
          hostOutputTimer(beast::get_lowest_layer(ws).get_executor())
    {
        ++*this->openConnections;
        beast::get_lowest_layer(ws).rate_policy().ReportTo(queued);
        // Pages expect each text in one frame.
        ws.auto_fragment(false);
    }

    ~WebSocketSession() override { --*openConnections; }

    void Start()
    {
        queued.Join(HostOutput(), WebSocketConnectionRef(this->shared_from_this()));
        beast::get_lowest_layer(ws).expires_after(kHandshakeTimeout);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            ws.next_layer().async_handshake(
                asio::ssl::stream_base::server,
                [self = this->shared_from_this()](const error_code& error) {
                    // A failed handshake ends this connection only.
                    if (!error)
                        self->ReadRequest();
                });
        } else {
            ReadRequest();
        }
    }

    void SendText(std::string text, QueuedText kind) override
    {
        if (!beast::get_lowest_layer(ws).socket().is_open())
            return;
        // Pages that stop reading would make their texts pile up here without end.
        if (!queued.Take(text.size(), kind)) {
            WriteLog(kOutputPastShareLogLine);
            Close();
            return;
        }
        outgoing.push_back(std::move(text));
        if (HostOutput().IsPastBound())
            WatchHostOutput();
        if (outgoing.size() == 1) {
            WaitForOutputTaken(kStalledOutputTimeout);
            WriteNext();
        }
    }

    bool HasRoomFor(std::size_t textBytes, QueuedText kind) const override
    {
        return queued.HasRoomFor(textBytes, kind);
    }

    int ListenerId() const override { return listenerId; }

    // Pending reads and writes end with an error. They are cancelled first: under Wine a close
    // alone leaves a write that the peer does not read pending, and the connection open with it.
    void Close() override
    {
        error_code ignored;
        beast::get_lowest_layer(ws).socket().cancel(ignored);
        beast::get_lowest_layer(ws).close();
        stallTimer.cancel();
        hostOutputTimer.cancel();
    }

private:
    void ReadRequest()
    {
        parser.emplace();
        parser->body_limit(kMaxRequestBodyBytes);
        http::async_read(ws.next_layer(), buffer, *parser,
                         [self = this->shared_from_this()](const error_code& error, std::size_t) {
                             self->OnRequest(error);
                         });
    }

    void OnRequest(const error_code& error)
    {
        if (error)
            return;
        // Plain HTTP has nothing to offer here.
        if (!websocket::is_upgrade(parser->get())) {
            RejectRequest(http::status::bad_request, "WebSocket upgrade required\r\n");
            return;
        }
        if (!IsFromAllowedPage(parser->get())) {
            RejectRequest(http::status::forbidden, "origin not allowed\r\n");
            return;
        }
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout{kHandshakeTimeout,
                                                      websocket::stream_base::none(), false});
        ws.read_message_max(kMaxWebSocketMessageBytes);
        ws.async_accept(parser->release(),
                        [self = this->shared_from_this()](const error_code& acceptError) {
                            self->OnAccept(acceptError);
                        });
    }

    // Browsers send the page's origin with every handshake. A request without one comes from a
    // program on this machine, which could use the pipe or the command line just as well.
    static bool IsFromAllowedPage(const http::request<http::string_body>& request)
    {
        const auto origin = request.find(http::field::origin);
        if (origin == request.end())
            return true;
        const std::string originText(origin->value());
        if (IsAllowedOrigin(originText, g_allowedDomains))
            return true;
        LogRefusedOrigin(originText);
        return false;
    }

    // Answers the request and closes.
    void RejectRequest(http::status status, const char* reason)
    {
        auto response = std::make_shared<http::response<http::string_body>>(
            status, parser->get().version());
        response->set(http::field::content_type, "text/plain");
        response->body() = reason;
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(ws.next_layer(), *response,
                          [self = this->shared_from_this(), response](const error_code& error,
                                                                      std::size_t) {
                              if (!error)
                                  self->EndAfterRejection();
                          });
    }

    void EndAfterRejection()
    {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            ws.next_layer().async_shutdown([self = this->shared_from_this()](const error_code&) {});
        } else {
            error_code ignored;
            ws.next_layer().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    void OnAccept(const error_code& error)
    {
        if (error)
            return;
        // What the HTTP reader buffered is not part of any message.
        buffer.consume(buffer.size());
        Dispatch(WebSocketEvent::HandshakeDone, std::string());
        ReadPiece();
    }

    void ReadPiece()
    {
        ws.async_read_some(buffer, kReadPieceBytes,
                           [self = this->shared_from_this()](const error_code& error,
                                                             std::size_t) {
                               self->OnPiece(error);
                           });
    }

    void OnPiece(const error_code& error)
    {
        // A close, a reset, a malformed or oversized message: this connection ends, also when a
        // write to a peer that does not read is still pending.
        if (error) {
            Close();
            Dispatch(WebSocketEvent::Close, std::string());
            return;
        }
        ReadOn();
    }

    // The piece read last is handled, and the next one read, only while the host's queued output
    // is within its bound: a message handled now could add a reply to a whole already past it. A
    // read under way when the whole went past it may have brought a whole message meanwhile.
    void ReadOn()
    {
        if (HostOutput().IsPastBound()) {
            readWaiting = true;
            WatchHostOutput();
            return;
        }
        if (!ws.is_message_done()) {
            ReadPiece();
            return;
        }
        std::string payload = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        if (buffer.capacity() > kReadBufferKeptBytes)
            buffer.shrink_to_fit();
        Dispatch(WebSocketEvent::Frame, std::move(payload));
        ReadPiece();
    }

    // A handler that fails closes this connection only; the read that follows then fails and
    // reports the close as for any other connection that ends.
    void Dispatch(WebSocketEvent event, std::string payload)
    {
        try {
            OnWebSocketEvent(this->shared_from_this(), event, std::move(payload));
        } catch (...) {
            LogWebSocketHandlerFailure();
            Close();
        }
    }

    void WriteNext()
    {
        ws.text(true);
        ws.async_write(asio::buffer(outgoing.front()),
                       [self = this->shared_from_this()](const error_code& error, std::size_t) {
                           self->OnWrite(error);
                       });
    }

    void OnWrite(const error_code& error)
    {
        // A failed write means the connection is gone; the reader reports its close.
        if (error) {
            outgoing.clear();
            queued.GiveBackAll();
            stallTimer.cancel();
            return;
        }
        queued.GiveBack(outgoing.front().size());
        outgoing.pop_front();
        if (outgoing.empty()) {
            stallTimer.cancel();
            return;
        }
        WriteNext();
    }

    // From the moment texts wait to go out until none is left, the page must keep taking them.
    void WaitForOutputTaken(std::chrono::steady_clock::duration wait)
    {
        stallTimer.expires_after(wait);
        // The timer does not keep the connection alive: a connection that ends cancels it.
        stallTimer.async_wait([weak = this->weak_from_this()](const error_code& error) {
            if (error)
                return;
            if (const auto self = weak.lock())
                self->CheckOutputTaken();
        });
    }

    void CheckOutputTaken()
    {
        if (outgoing.empty())
            return;
        const auto idle = std::chrono::steady_clock::now() - queued.LastTaken();
        if (idle < kStalledOutputTimeout) {
            WaitForOutputTaken(kStalledOutputTimeout - idle);
            return;
        }
        WriteLog("websocket connection closed: the page took none of its output for " +
                 std::to_string(kStalledOutputTimeout.count()) + " s");
        Close();
    }

    // Until the host's queued output is back within its bound: holders that have gone idle are
    // closed, and a read that waits goes on once it is back within.
    void WatchHostOutput()
    {
        if (watchingHostOutput)
            return;
        watchingHostOutput = true;
        hostOutputTimer.expires_after(kHostOutputCheckInterval);
        hostOutputTimer.async_wait([self = this->shared_from_this()](const error_code& error) {
            self->CheckHostOutput(error);
        });
    }

    void CheckHostOutput(const error_code& error)
    {
        watchingHostOutput = false;
        // Closed: with no read under way, the close is reported here.
        if (error) {
            if (readWaiting) {
                readWaiting = false;
                Dispatch(WebSocketEvent::Close, std::string());
            }
            return;
        }
        CloseForHostOutput(HostOutput().NameHoldersToClose(std::chrono::steady_clock::now()));
        if (HostOutput().IsPastBound()) {
            WatchHostOutput();
            return;
        }
        if (readWaiting) {
            readWaiting = false;
            ReadOn();
        }
    }

    const int listenerId;
    const std::shared_ptr<std::size_t> openConnections;
    // The bytes of the texts in outgoing, the one being written included. Before the stream,
    // which reports to it.
    QueuedOutputShare queued;
    websocket::stream<Stream> ws;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    // One write in flight: the rest wait here in order.
    std::deque<std::string> outgoing;
    asio::steady_timer stallTimer;
    asio::steady_timer hostOutputTimer;
    bool watchingHostOutput = false;
    // The piece read last waits for the host's queued output to be back within its bound.
    bool readWaiting = false;
};

} // namespace

std::vector<std::wstring> g_allowedDomains;

void StartWebSocketSession(asio::ip::tcp::socket socket, int listenerId, asio::ssl::context* tls,
                           std::shared_ptr<std::size_t> openConnections)
{
    if (tls)
        std::make_shared<WebSocketSession<TlsStream>>(listenerId, std::move(openConnections),
                                                      std::move(socket), *tls)
            ->Start();
    else
        std::make_shared<WebSocketSession<PlainStream>>(listenerId, std::move(openConnections),
                                                        std::move(socket))
            ->Start();
}
