#include "host/named_pipe.h"

#include <cstring>
#include <memory>

namespace {

// The pause after a failed wait or a short read, so a misbehaving client cannot spin the thread.
constexpr DWORD kPipeRetryPauseMs = 500;
// The destructor's stop: a thread still blocked waiting for a client is ended after this.
constexpr DWORD kPipeStopTimeoutMs = 500;

const wchar_t kLocalPipePrefix[] = L"\\\\.\\pipe\\";

} // namespace

CNamedPipe::CNamedPipe()
{
    runCallback.SetMemberFunction(this, &CNamedPipe::ListenLoop);
    exitCallback.SetMemberFunction(this, &CNamedPipe::OnListenExit);
}

CNamedPipe::~CNamedPipe()
{
    StopRunning();
    Stop(kPipeStopTimeoutMs);
    Close();
}

bool CNamedPipe::Create(char mode, const std::wstring& server, const std::wstring& name)
{
    this->mode = mode;
    this->name = name;
    if (mode == kPipeModeServer) {
        this->server = server;
        // Hand-overs come only from instances on this machine.
        pipe.reset(CreateNamedPipeW((kLocalPipePrefix + name).c_str(), PIPE_ACCESS_DUPLEX,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                        PIPE_REJECT_REMOTE_CLIENTS,
                                    PIPE_UNLIMITED_INSTANCES, PIPE_MSG_SIZE, PIPE_MSG_SIZE, 0,
                                    nullptr));
        if (!pipe)
            return false;
    } else {
        const std::wstring path = L"\\\\" + server + L"\\pipe\\" + name;
        client.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!client)
            return false;
    }
    connected = true;
    return true;
}

void CNamedPipe::Close()
{
    connected = false;
    client.reset();
    pipe.reset();
}

bool CNamedPipe::Write(const PipeMsgStru* message)
{
    const HANDLE handle = mode == kPipeModeServer ? pipe.get() : client.get();
    DWORD written = 0;
    return WriteFile(handle, message, PIPE_MSG_SIZE, &written, nullptr) &&
           written == PIPE_MSG_SIZE;
}

bool CNamedPipe::Read(PipeMsgStru* message)
{
    // The client end reads in byte mode, where one call may bring only part of the record.
    auto* bytes = reinterpret_cast<char*>(message);
    DWORD total = 0;
    while (total < PIPE_MSG_SIZE) {
        DWORD read = 0;
        if (!ReadFile(client.get(), bytes + total, PIPE_MSG_SIZE - total, &read, nullptr) ||
            read == 0)
            return false;
        total += read;
    }
    return true;
}

bool CNamedPipe::ListenLoop(void*)
{
    auto message = std::make_unique<PipeMsgStru>();
    while (IsRunning()) {
        const bool waited = ConnectNamedPipe(pipe.get(), nullptr) != FALSE;
        const DWORD waitError = waited ? ERROR_SUCCESS : GetLastError();
        if (!IsRunning())
            return false;
        if (!waited && waitError != ERROR_PIPE_CONNECTED) {
            Close();
            StopRunning();
            Sleep(kPipeRetryPauseMs);
            return false;
        }

        DWORD read = 0;
        if (ReadFile(pipe.get(), message.get(), PIPE_MSG_SIZE, &read, nullptr) &&
            read == PIPE_MSG_SIZE) {
            if (messageCallback.IsSet())
                messageCallback.Invoke(message.get());
        } else {
            Sleep(kPipeRetryPauseMs);
        }
        // Disconnecting discards what the client has not read yet: let it take the answer first.
        FlushFileBuffers(pipe.get());
        DisconnectNamedPipe(pipe.get());
    }
    return true;
}

bool CNamedPipe::OnListenExit(void*)
{
    return true;
}

bool SendPipeMsgAndReadResult(int32_t type, int32_t value, const char* text,
                              const std::wstring& pipeName, PipeMsgStru* answer)
{
    auto message = std::make_unique<PipeMsgStru>();
    message->type = type;
    message->value = value;
    if (text)
        std::memcpy(message->text, text, strnlen(text, kPipeMsgMaxTextLength));

    CNamedPipe pipe;
    if (!pipe.Create(kPipeModeClient, L".", pipeName))
        return false;
    if (!pipe.Write(message.get()))
        return false;
    std::memset(answer, 0, PIPE_MSG_SIZE);
    const bool answered = pipe.Read(answer);
    pipe.Close();
    return answered;
}
