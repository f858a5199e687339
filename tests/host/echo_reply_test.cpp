// The reply to a page's echo or version text, and its size as known before the reply is built.
// Also run under a double-byte code page, where the writer may pass a character whole.
#include "host/echo_reply.h"

#include "common/text_convert.h"
#include "host/callback_record.h"
#include "host/utility.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <windows.h>

#include <ostream>
#include <string>

namespace {

struct EchoCase {
    const char* name;
    std::string text;
    const char* command;
};

std::string EveryByte()
{
    std::string text;
    for (int byte = 0; byte < 256; ++byte)
        text += static_cast<char>(byte);
    return text;
}

const EchoCase kCases[] = {
    {"empty", "", "echo"},
    {"plain", "hello page", "echo"},
    {"version", "version?", "version"},
    {"quotes and backslashes", "\"a\\b\"\\\\", "echo"},
    {"short escapes", "\b\f\n\r\t", "echo"},
    {"other control bytes", std::string("\x01\x1b\x1f", 3) + std::string(1, '\0'), "echo"},
    {"utf8 then backslash", "\xE3\x81\x82\\", "echo"},
    {"double-byte second backslash", "\x95\x5C\x81\x5C\"", "echo"},
    {"every byte", EveryByte(), "echo"},
};

bool IsAscii(const std::string& text)
{
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

// The case's name in test output, in place of its bytes.
void PrintTo(const EchoCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class EchoReplyTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoReplyTest, TheSizeKnownBeforehandIsNeverBelowTheReplyAndExactForAscii)
{
    const EchoCase& echo = GetParam();
    const std::string reply = MakeEchoReply(echo.text);
    EXPECT_GE(EchoReplySize(echo.text), reply.size());
    if (IsAscii(echo.text)) {
        EXPECT_EQ(EchoReplySize(echo.text), reply.size());
    }
}

TEST_P(EchoReplyTest, TheReplyIsTheRecordOfTheTextAfterTheResultPrefix)
{
    const EchoCase& echo = GetParam();
    const std::string reply = MakeEchoReply(echo.text);
    ASSERT_EQ(reply.substr(0, 1), "1");
    if (!IsAscii(echo.text))
        return;
    Json::Value record;
    ASSERT_TRUE(Json::Reader().parse(reply.substr(1), record)) << reply;
    EXPECT_EQ(record["command"].asString(), echo.command);
    EXPECT_EQ(record["Content"].asString(), echo.text);
    EXPECT_EQ(record["Result"].asInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, EchoReplyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EchoCase>& info) {
                             std::string name = info.param.name;
                             for (char& character : name) {
                                 if (!isalnum(static_cast<unsigned char>(character)))
                                     character = '_';
                             }
                             return name;
                         });

TEST(EchoReply, ControlBytesAreCountedAtTheirEscapedSize)
{
    // The case a page can reach: a long text of control bytes, each written as \u00XX.
    const std::string text(100000, '\x01');
    EXPECT_EQ(EchoReplySize(text), MakeEchoReply(std::string()).size() + 6 * text.size());
}

// A configured version outside ASCII, in the code page the test runs under (1252 or 932).
std::wstring VersionOutsideAscii()
{
    return GetACP() == 932 ? L"\u8868\u793A2.0" : L"2.0\u00AE";
}

// The version is configured in the ANSI code page; a page reads UTF-8 only.
TEST(EchoReply, TheConfiguredVersionGoesOutInUtf8)
{
    const std::string savedVersion = g_version;
    const std::wstring version = VersionOutsideAscii();
    g_version = UnicodeToAnsi(version.c_str());
    ASSERT_EQ(AnsiToUnicode(g_version.c_str()), version) << "the code page holds the version";
    for (const std::string text : {"hello", "version?"}) {
        const std::string reply = MakeEchoReply(text);
        EXPECT_NE(reply.find("\"Ver\":\"" + UnicodeToUtf8(version.c_str()) + "\""), std::string::npos)
            << reply;
        EXPECT_EQ(EchoReplySize(text), reply.size());
    }
    g_version = savedVersion;
}

} // namespace
