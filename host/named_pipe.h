// The single-instance hand-over pipe: a running host listens on it, a second instance sends its
// command and reads the answer. Both ends exchange one fixed-size record each way.
#pragma once

#include "common/unique_handle.h"
#include "host/callback_thread.h"

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int PIPE_MSG_TEXT_SIZE = 102400;
constexpr int PIPE_MSG_SIZE = 102408;
// The longest text a record carries: the rest of the text field is its NUL and zero padding.
constexpr int kPipeMsgMaxTextLength = 102398;
// A command and its answer; the running instance ignores any other kind.
constexpr int32_t kPipeMsgTypeCommand = 1;

constexpr char kPipeModeClient = 0;
constexpr char kPipeModeServer = 1;

// Little-endian on every Windows target, laid out without padding.
struct PipeMsgStru {
    int32_t type;
    int32_t value;
    char text[PIPE_MSG_TEXT_SIZE];
};
static_assert(sizeof(PipeMsgStru) == PIPE_MSG_SIZE, "the pipe record has a fixed size");

class CNamedPipe : public CallbackThread {
public:
    CNamedPipe();
    ~CNamedPipe() override;

    bool Create(char mode, const std::wstring& server, const std::wstring& name);
    void Close();

    // Each moves exactly PIPE_MSG_SIZE bytes: the server end writes on its pipe, a client end
    // writes and reads on its own handle.
    bool Write(const PipeMsgStru* message);
    bool Read(PipeMsgStru* message);

    // The server thread's run and exit callbacks.
    bool ListenLoop(void* unused);
    bool OnListenExit(void* unused);

    void SetBufferSize(int size) { bufferSize = size; }
    int GetBufferSize() const { return bufferSize; }
    HANDLE GetPipeHandle() const { return pipe.get(); }

    // Invoked on the server thread with the address of each PipeMsgStru received; it writes its
    // answer with Write before it returns.
    Callback<bool, void*> messageCallback;

private:
    int bufferSize = 0;
    char mode = kPipeModeClient;
    std::wstring server;
    std::wstring name;
    win::unique_file client;
    win::unique_file pipe;
    bool connected = false;
};

// Sends one record (text cut to kPipeMsgMaxTextLength characters; null sends an empty text) to
// the server pipe named pipeName on this machine and reads its answer record into answer. True
// only when a whole answer was read.
bool SendPipeMsgAndReadResult(int32_t type, int32_t value, const char* text,
                              const std::wstring& pipeName, PipeMsgStru* answer);
