#include "host/websocket_server.h"

#include "common/text_convert.h"
#include "host/console_print.h"
#include "host/host_log.h"
#include "host/locker.h"
#include "host/utility.h"
#include "host/websocket_event.h"
#include "host/websocket_listener.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <process.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace {

namespace asio = boost::asio;

// Each listener's connections carry its id, so a listener sends only on connections of its own.
int NextListenerId()
{
    static std::atomic<int> lastId{0};
    return ++lastId;
}

// The io_contexts of the running listeners by id, so that other threads can wake one. Guarded by
// g_locker.
std::map<int, asio::io_context*>& RunningListeners()
{
    static std::map<int, asio::io_context*> listeners;
    return listeners;
}

// The connections' events for up to one turn, then the delivery of the queued result. A handler
// that throws is logged and the listener goes on.
void RunTurn(asio::io_context& context, int listenerId)
{
    try {
        context.run_for(std::chrono::milliseconds(kListenerPollIntervalMs));
        DeliverPendingMessage(listenerId);
    } catch (...) {
        LogWebSocketHandlerFailure();
    }
}

// The TLS files beside the program. The start-up line shows them in the ANSI code page; the TLS
// library is given them in UTF-8, which it opens under their wide names, so that a folder whose
// name the code page cannot hold still finds them. Made on the first TLS start and kept for the
// life of the process.
struct TlsFilePath {
    explicit TlsFilePath(const wchar_t* fileName)
    {
        const std::wstring path = CUtility::GetModuleDirW() + fileName;
        shown = UnicodeToAnsi(path.c_str());
        opened = UnicodeToUtf8(path.c_str());
    }
    std::string shown;
    std::string opened;
};

const TlsFilePath& CertificatePath()
{
    static const TlsFilePath path(L"server.pem");
    return path;
}

const TlsFilePath& PrivateKeyPath()
{
    static const TlsFilePath path(L"server.key");
    return path;
}

bool LoadCertificate(asio::ssl::context& tls, std::string& errorText)
{
    boost::system::error_code error;
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3,
                    error);
    if (!error)
        tls.use_certificate_chain_file(CertificatePath().opened, error);
    if (!error)
        tls.use_private_key_file(PrivateKeyPath().opened, asio::ssl::context::pem, error);
    if (error)
        errorText = error.message();
    return !error;
}

win::unique_handle_t StartListenerThread(unsigned(__stdcall* procedure)(void*),
                                         CWebSocketServer* server)
{
    return win::unique_handle_t(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, server, 0, nullptr)));
}

void WaitAndClose(win::unique_handle_t& thread)
{
    if (!thread)
        return;
    WaitForSingleObject(thread.get(), kListenerStopTimeoutMs);
    thread.reset();
}

} // namespace

CWebSocketServer::CWebSocketServer() : startEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CWebSocketServer::~CWebSocketServer()
{
    Stop();
}

bool CWebSocketServer::startServer(std::string wsPort, std::string wssPort)
{
    this->wsPort = std::move(wsPort);
    this->wssPort = std::move(wssPort);
    stop = false;

    if (!plainThread && !this->wsPort.empty()) {
        ResetEvent(startEvent.get());
        plainThread = StartListenerThread(&PlainListenerThread, this);
        if (plainThread)
            WaitForSingleObject(startEvent.get(), kListenerStartTimeoutMs);
        if (!plainStarted) {
            Stop();
            return false;
        }
    }
    if (!tlsThread && !this->wssPort.empty()) {
        ResetEvent(startEvent.get());
        tlsThread = StartListenerThread(&TlsListenerThread, this);
        if (tlsThread)
            WaitForSingleObject(startEvent.get(), kListenerStartTimeoutMs);
        if (!tlsStarted) {
            Stop();
            return false;
        }
    }
    return true;
}

void CWebSocketServer::Stop()
{
    stop = true;
    WaitAndClose(plainThread);
    WaitAndClose(tlsThread);
    plainStarted = false;
    tlsStarted = false;
}

void CWebSocketServer::RunListener(bool isTls)
{
    const std::string& s_http_port = isTls ? wssPort : wsPort;
    if (s_http_port.empty()) {
        ConsolePrint("s_http_port is empty");
        SetEvent(startEvent.get());
        return;
    }

    std::atomic<bool>& started = isTls ? tlsStarted : plainStarted;
    started = false;
    const bool useTls = isTls && sslEnabled;
    // Declared before the io_context: the connections it owns use it until they are gone.
    std::optional<asio::ssl::context> tls;
    if (useTls)
        tls.emplace(asio::ssl::context::tls_server);
    auto context = std::make_unique<asio::io_context>(1);
    const int listenerId = NextListenerId();
    {
        WebSocketListener listener(*context, listenerId, useTls ? &*tls : nullptr);
        std::string errorText;
        bool bound = false;
        if (useTls) {
            ConsolePrint("Starting SSL server on port %s, cert from %s, key from %s\n",
                         s_http_port.c_str(), CertificatePath().shown.c_str(), PrivateKeyPath().shown.c_str());
            bound = LoadCertificate(*tls, errorText) && listener.Bind(s_http_port, errorText);
        } else {
            bound = listener.Bind(s_http_port, errorText);
        }
        if (!bound) {
            WriteLog(useTls ? "bind ssl failed: " + s_http_port + ", " + errorText
                            : "bind failed: " + s_http_port);
            ConsolePrint("failed.\n");
            SetEvent(startEvent.get());
            return;
        }

        ConsolePrint("Started on port %s\n", s_http_port.c_str());
        started = true;
        {
            CLockMgr<CLocker> guard(g_locker);
            RunningListeners()[listenerId] = context.get();
        }
        SetEvent(startEvent.get());

        // Keeps run_for waiting out its turn when no connection has work.
        const auto work = asio::make_work_guard(*context);
        while (!stop)
            RunTurn(*context, listenerId);
        started = false;
    }
    // The connections close with the io_context. Other threads look at a connection only under
    // the lock, so none holds one of these while they are destroyed.
    CLockMgr<CLocker> guard(g_locker);
    RunningListeners().erase(listenerId);
    context.reset();
}

void PostToListener(int listenerId, std::function<void()> work)
{
    CLockMgr<CLocker> guard(g_locker);
    const auto found = RunningListeners().find(listenerId);
    if (found != RunningListeners().end())
        asio::post(*found->second, std::move(work));
}

void WakeListener(int listenerId)
{
    PostToListener(listenerId, [listenerId] { DeliverPendingMessage(listenerId); });
}

unsigned __stdcall PlainListenerThread(void* server)
{
    static_cast<CWebSocketServer*>(server)->RunListener(false);
    return 0;
}

unsigned __stdcall TlsListenerThread(void* server)
{
    static_cast<CWebSocketServer*>(server)->RunListener(true);
    return 0;
}
