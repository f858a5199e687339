/*
 * Tests CNamedPipe as a server together with the client helper SendPipeMsgAndReadResult. Each
 * NamedPipeTest gets a pipe with a fresh name, created in SetUp with AnswerCommand as its message
 * callback; tests call Start to run the listener. The callback reaches the fixture's server and
 * records through g_state. It answers command records with answerText, so tests can check what the
 * server received and what the client read.
 */
#include "host/named_pipe.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace {

// The server's message callback is a free function: it reaches the test's server and records
// through this state.
struct ServerState {
    CNamedPipe* server = nullptr;
    // Held on the heap because the record is 102408 bytes.
    std::unique_ptr<PipeMsgStru> received = std::make_unique<PipeMsgStru>();
    std::atomic<int> messages{0};
    std::string answerText = "ok";
};
ServerState* g_state = nullptr;

bool AnswerCommand(void* message)
{
    const auto* record = static_cast<const PipeMsgStru*>(message);
    std::memcpy(g_state->received.get(), record, PIPE_MSG_SIZE);
    ++g_state->messages;
    // Other types are recorded and counted but get no answer, so the client's send reports
    // failure.
    if (record->type != kPipeMsgTypeCommand)
        return true;
    auto answer = std::make_unique<PipeMsgStru>();
    answer->type = kPipeMsgTypeCommand;
    // No terminator is copied. The other text bytes stay as the new record holds them, and the
    // text test expects them to be zero.
    std::memcpy(answer->text, g_state->answerText.data(), g_state->answerText.size());
    g_state->server->Write(answer.get());
    return true;
}

// Process id plus a counter keeps every fixture's pipe name distinct, for example
// "named_pipe_test_1234_3".
std::wstring UniquePipeName()
{
    static std::atomic<int> counter{0};
    return L"named_pipe_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++counter);
}

// With textOffset equal to the text length, this checks the terminator and every byte after it.
bool AllZeroFrom(const PipeMsgStru& record, size_t textOffset)
{
    for (size_t i = textOffset; i < sizeof(record.text); ++i) {
        if (record.text[i] != 0)
            return false;
    }
    return true;
}

class NamedPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_state = &state;
        state.server = server.get();
        server->SetBufferSize(PIPE_MSG_SIZE);
        ASSERT_TRUE(server->Create(kPipeModeServer, L".", name));
        server->messageCallback.SetFunction(&AnswerCommand);
    }
    void TearDown() override
    {
        // AnswerCommand dereferences g_state, so g_state stays set until the server is gone.
        server.reset();
        g_state = nullptr;
    }

    bool Send(const char* text, PipeMsgStru* answer, int32_t type = kPipeMsgTypeCommand)
    {
        return SendPipeMsgAndReadResult(type, 0, text, name, answer);
    }

    // The server has one pipe instance and a client does not wait for it: after an exchange the
    // next client finds it busy until the server has disconnected and waits again.
    bool WaitUntilFree()
    {
        // Returns once the pipe instance can be connected to again, or false after 5000 ms.
        return WaitNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), 5000) != FALSE;
    }

    const std::wstring name = UniquePipeName();
    ServerState state;
    std::unique_ptr<CNamedPipe> server = std::make_unique<CNamedPipe>();
    std::unique_ptr<PipeMsgStru> answer = std::make_unique<PipeMsgStru>();
};

TEST(PipeMsgStruTest, RecordHasTheFixedLayout)
{
    // 4 bytes of type plus 4 of value leave 102400 bytes of text.
    EXPECT_EQ(sizeof(PipeMsgStru), 102408u);
    EXPECT_EQ(offsetof(PipeMsgStru, type), 0u);
    EXPECT_EQ(offsetof(PipeMsgStru, value), 4u);
    EXPECT_EQ(offsetof(PipeMsgStru, text), 8u);
}

struct TextCase {
    const char* label;
    std::string sent;
    // When set, nullptr is passed instead of sent; the server then receives empty text.
    bool sendNull;
    std::string expected;
    // Test output names the case, not its bytes.
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }
};

class NamedPipeTextTest : public NamedPipeTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NamedPipeTextTest, ServerReceivesTheTextAndClientReadsTheAnswerWithZeroPadding)
{
    ASSERT_TRUE(server->Start(nullptr));
    const TextCase& c = GetParam();

    ASSERT_TRUE(Send(c.sendNull ? nullptr : c.sent.c_str(), answer.get()));

    EXPECT_EQ(state.messages, 1);
    EXPECT_EQ(state.received->type, kPipeMsgTypeCommand);
    EXPECT_EQ(state.received->value, 0);
    // Reads up to the first zero byte.
    EXPECT_EQ(std::string(state.received->text), c.expected);
    EXPECT_TRUE(AllZeroFrom(*state.received, c.expected.size()));
    EXPECT_EQ(answer->type, kPipeMsgTypeCommand);
    EXPECT_STREQ(answer->text, "ok");
    EXPECT_TRUE(AllZeroFrom(*answer, 2));
}

// The helper keeps at most 102398 bytes of text. So "longest" arrives whole, while the "cdef"
// after 102398 bytes of 'b' is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, NamedPipeTextTest,
    ::testing::Values(
        TextCase{"command", "{\"CmdType\":0, \"AuthKey\":\"k\"}", false,
                 "{\"CmdType\":0, \"AuthKey\":\"k\"}"},
        TextCase{"null", "", true, ""},
        TextCase{"longest", std::string(102398, 'a'), false, std::string(102398, 'a')},
        TextCase{"cutToLongest", std::string(102398, 'b') + "cdef", false,
                 std::string(102398, 'b')}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.label; });

TEST_F(NamedPipeTest, EachClientInTurnGetsItsAnswer)
{
    ASSERT_TRUE(server->Start(nullptr));
    // Changing answerText before each exchange shows that each client read its own answer.
    for (const char* answerText : {"ok", "error", "ok"}) {
        state.answerText = answerText;
        ASSERT_TRUE(WaitUntilFree());
        ASSERT_TRUE(Send("next", answer.get()));
        EXPECT_STREQ(answer->text, answerText);
    }
    EXPECT_EQ(state.messages, 3);
}

TEST_F(NamedPipeTest, MessageOfAnotherTypeGetsNoAnswer)
{
    ASSERT_TRUE(server->Start(nullptr));
    // Type 2 gets no answer from AnswerCommand, so the send fails, though the callback still saw
    // the record.
    EXPECT_FALSE(Send("ignored", answer.get(), 2));
    EXPECT_EQ(state.messages, 1);
    EXPECT_EQ(state.received->type, 2);
    // The listener goes on serving.
    ASSERT_TRUE(WaitUntilFree());
    EXPECT_TRUE(Send("served", answer.get()));
}

TEST_F(NamedPipeTest, AnswerIsReadAfterTheServerDisconnected)
{
    ASSERT_TRUE(server->Start(nullptr));
    CNamedPipe client;
    ASSERT_TRUE(client.Create(kPipeModeClient, L".", name));
    auto request = std::make_unique<PipeMsgStru>();
    request->type = kPipeMsgTypeCommand;
    ASSERT_TRUE(client.Write(request.get()));

    // The server has answered and moved on to disconnect while this client still waits.
    const DWORD start = GetTickCount();
    // Polls for at most 5000 ms. The unsigned subtraction still works if GetTickCount wraps.
    while (state.messages == 0 && GetTickCount() - start < 5000)
        Sleep(10);
    // Gives the server time to finish the exchange before the client reads.
    Sleep(300);

    EXPECT_TRUE(client.Read(answer.get()));
    EXPECT_STREQ(answer->text, "ok");
    client.Close();
    ASSERT_TRUE(WaitUntilFree());
    EXPECT_TRUE(Send("after", answer.get()));
}

TEST_F(NamedPipeTest, ClientThatConnectsBeforeTheServerWaitsIsServed)
{
    CNamedPipe client;
    // The instance exists from Create in SetUp, so the client can connect and write before any
    // listener runs.
    ASSERT_TRUE(client.Create(kPipeModeClient, L".", name));
    auto request = std::make_unique<PipeMsgStru>();
    request->type = kPipeMsgTypeCommand;
    std::strcpy(request->text, "early");
    ASSERT_TRUE(client.Write(request.get()));

    ASSERT_TRUE(server->Start(nullptr));

    EXPECT_TRUE(client.Read(answer.get()));
    EXPECT_STREQ(answer->text, "ok");
    EXPECT_STREQ(state.received->text, "early");
}

TEST_F(NamedPipeTest, SecondClientWhileOneIsConnectedFailsAtOnce)
{
    ASSERT_TRUE(server->Start(nullptr));
    CNamedPipe first;
    ASSERT_TRUE(first.Create(kPipeModeClient, L".", name));
    // The first client holds the only instance, and the helper does not wait for it, so this send
    // fails.
    EXPECT_FALSE(Send("busy", answer.get()));
}

TEST_F(NamedPipeTest, ShortMessageIsNotDeliveredAndGetsNoAnswer)
{
    ASSERT_TRUE(server->Start(nullptr));
    win::unique_file client(CreateFileW((L"\\\\.\\pipe\\" + name).c_str(),
                                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(client);
    DWORD written = 0;
    // Five bytes are far fewer than one record.
    ASSERT_TRUE(WriteFile(client.get(), "short", 5, &written, nullptr));

    char reply[16];
    DWORD read = 0;
    // The server neither delivers the partial record nor answers it, so the read fails.
    EXPECT_FALSE(ReadFile(client.get(), reply, sizeof(reply), &read, nullptr));
    EXPECT_EQ(state.messages, 0);
}

TEST(NamedPipeClientTest, SendWithoutServerFails)
{
    auto answer = std::make_unique<PipeMsgStru>();
    std::memset(answer.get(), 0x55, PIPE_MSG_SIZE);
    // No pipe with a fresh name exists, so the send fails.
    EXPECT_FALSE(SendPipeMsgAndReadResult(kPipeMsgTypeCommand, 0, "x", UniquePipeName(),
                                          answer.get()));
}

TEST(NamedPipeServerTest, DestroyingAWaitingServerReturnsSoon)
{
    auto server = std::make_unique<CNamedPipe>();
    ASSERT_TRUE(server->Create(kPipeModeServer, L".", UniquePipeName()));
    ASSERT_TRUE(server->Start(nullptr));
    Sleep(100);

    const DWORD start = GetTickCount();
    server.reset();
    const DWORD elapsed = GetTickCount() - start;

    // Destroying a server whose listener still waits for a client must finish within 2000 ms.
    EXPECT_LT(elapsed, 2000u);
}

TEST(NamedPipeServerTest, ListenerEndsWhenThePipeCouldNotBeCreated)
{
    CNamedPipe server;
    // Longer than a pipe name may be.
    EXPECT_FALSE(server.Create(kPipeModeServer, L".", std::wstring(300, L'x')));
    // Start succeeds even though Create failed, but the listener thread then ends by itself. The
    // loop waits up to 5 s for that.
    ASSERT_TRUE(server.Start(nullptr));
    const DWORD start = GetTickCount();
    while (server.IsRunning() && GetTickCount() - start < 5000)
        Sleep(10);
    EXPECT_FALSE(server.IsRunning());
}

} // namespace
