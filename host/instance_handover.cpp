#include "host/instance_handover.h"

#include "common/unique_handle.h"
#include "host/capture_wrapper.h"
#include "host/echo_time.h"
#include "host/host_log.h"
#include "host/host_restart.h"
#include "host/locker.h"
#include "host/main_window.h"

#include <cstdio>
#include <cstring>

CNamedPipe g_pipeServer;

namespace {

constexpr char kAnswerOk[] = "ok";
constexpr char kAnswerError[] = "error";
constexpr DWORD kPipeStopTimeoutMs = 500;
constexpr wchar_t kPipePathPrefix[] = L"\\\\.\\pipe\\";

void WriteAnswer(const char* answerText)
{
    PipeMsgStru answer;
    std::memset(&answer, 0, sizeof answer);
    answer.type = kPipeMsgTypeCommand;
    answer.value = 0;
    std::strcpy(answer.text, answerText);
    g_pipeServer.Write(&answer);
}

} // namespace

const char* HandoverAnswer(DWORD intervalMs)
{
    return intervalMs > kEchoTimeoutMs ? kAnswerError : kAnswerOk;
}

bool OnPipeMessage(void* message)
{
    const auto* received = static_cast<const PipeMsgStru*>(message);
    if (!received || received->type != kPipeMsgTypeCommand)
        return true;
    const std::string text(received->text, strnlen(received->text, PIPE_MSG_TEXT_SIZE));
    WriteLog("recv pipemsg: " + text);

    const DWORD interval = GetTickCount() - g_lastRecvEchoTime;
    char line[260];
    std::snprintf(line, sizeof line, "recv pipemsg, g_lastRecvEchoTime interval: %ld",
                  static_cast<long>(interval));
    WriteLog(line);

    // Held across the answer and the hand-off, so that a host that starts ending meanwhile
    // cannot have said "ok" to a command it will never run.
    CLockMgr<CLocker> guard(g_locker);
    if (g_needExit || g_faultRestarting) {
        WriteAnswer(kAnswerError);
        return true;
    }
    const char* answer = HandoverAnswer(interval);
    WriteAnswer(answer);
    if (answer == kAnswerError)
        RequestExit();
    else
        SonvikCaptureWrapper::HandleCommand(text, EngineCaller::Pipe());
    return true;
}

void StartPipeListener(const std::wstring& pipeName)
{
    g_pipeServer.SetBufferSize(PIPE_MSG_SIZE);
    g_pipeServer.Create(kPipeModeServer, L".", pipeName);
    g_pipeServer.messageCallback.SetFunction(OnPipeMessage);
    g_pipeServer.Start(nullptr);
}

void StopPipeListener(const std::wstring& pipeName)
{
    {
        CLockMgr<CLocker> guard(g_locker);
        g_needExit = true;
    }
    g_pipeServer.StopRunning();
    // A client of our own wakes the listener from its wait for a client, so it sees the flag
    // and ends by itself; when another client holds the pipe the stop's time-out applies.
    win::unique_file wake(CreateFileW((kPipePathPrefix + pipeName).c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    g_pipeServer.Stop(kPipeStopTimeoutMs);
}
