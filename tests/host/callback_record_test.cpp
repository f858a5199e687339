// The result record and its text. Also run under the double-byte code pages 932 and 936.
#include "host/callback_record.h"

#include "common/text_convert.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// g_version is process-wide: each test leaves it as it found it.
class CallBackStruTest : public ::testing::Test {
protected:
    void TearDown() override { g_version = savedVersion; }
    std::string savedVersion = g_version;
};

TEST_F(CallBackStruTest, RegistersTheElevenKeysInDeclaredOrder)
{
    CallBackStru result;
    const std::vector<std::string> keys = {"Result", "Type", "x", "y", "Width", "Height",
                                           "Info", "command", "Content", "LocalPath", "Ver"};
    const std::vector<int> types = {JSON_TYPE_INT, JSON_TYPE_INT, JSON_TYPE_INT, JSON_TYPE_INT,
                                    JSON_TYPE_INT, JSON_TYPE_INT, JSON_TYPE_STRING, JSON_TYPE_STRING,
                                    JSON_TYPE_STRING, JSON_TYPE_STRING, JSON_TYPE_STRING};
    const std::vector<void*> addresses = {&result.Result, &result.Type, &result.x, &result.y,
                                          &result.Width, &result.Height, &result.Info, &result.command,
                                          &result.Content, &result.LocalPath, &result.Ver};
    EXPECT_EQ(result.keys, keys);
    EXPECT_EQ(result.types, types);
    EXPECT_EQ(result.addresses, addresses);
    EXPECT_EQ(result.elementTypes, std::vector<int>(keys.size(), JSON_TYPE_INT));
}

TEST_F(CallBackStruTest, FreshRecordIsZerosAndEmptyTextsWithTheConfiguredVersion)
{
    g_version = "";
    EXPECT_EQ(CallBackStru().ToJsonText(),
              "{\"Content\":\"\",\"Height\":0,\"Info\":\"\",\"LocalPath\":\"\",\"Result\":0,\"Type\":0,"
              "\"Ver\":\"\",\"Width\":0,\"command\":\"\",\"x\":0,\"y\":0}\n");
}

TEST_F(CallBackStruTest, VerIsACopyOfTheVersionAtConstruction)
{
    g_version = "2.1.0";
    CallBackStru result;
    g_version = "3.0";
    EXPECT_EQ(result.Ver, "2.1.0");
    EXPECT_EQ(CallBackStru().Ver, "3.0");
}

TEST_F(CallBackStruTest, WritesMembersInByteOrderOfTheirNames)
{
    g_version = "1.0";
    CallBackStru result;
    result.Result = -1;
    result.Type = 4;
    result.x = 1;
    result.y = 2;
    result.Width = 3;
    result.Height = 5;
    result.Info = "wronginput";
    result.command = "CaptureCommand";
    result.Content = "iVBORw0KGgo=";
    result.LocalPath = "C:\\users\\a\xe9.png";
    EXPECT_EQ(result.ToJsonText(),
              "{\"Content\":\"iVBORw0KGgo=\",\"Height\":5,\"Info\":\"wronginput\","
              "\"LocalPath\":\"C:\\\\users\\\\a\xe9.png\",\"Result\":-1,\"Type\":4,\"Ver\":\"1.0\","
              "\"Width\":3,\"command\":\"CaptureCommand\",\"x\":1,\"y\":2}\n");
}

// The texts of one record, as raw ANSI bytes: the same bytes are a character, a lead byte alone or
// a byte of its own depending on the code page the test runs under.
struct RecordCase {
    const char* name;
    friend void PrintTo(const RecordCase& row, std::ostream* out) { *out << row.name; }
    std::string info;
    std::string localPath;
    std::string ver;
    std::string content;
};

std::string EveryByteFrom(int first)
{
    std::string bytes;
    for (int byte = first; byte <= 0xFF; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

const RecordCase kRecordCases[] = {
    {"Empty", "", "", "", ""},
    {"AsciiOnly", "capture error.", "C:\\users\\a\\sonvikcapture1.jpg", "7.1.2.3", "iVBORw0KGgo="},
    {"EveryByte", EveryByteFrom(1), EveryByteFrom(0x80), "", "file open failed."},
    // 0x95 and 0x81 lead a character on 932 and 936: here followed by a backslash, a brace, the
    // letters of an escape, and the closing quote.
    {"SecondByteBackslash", "\x95\\u001B\x83{\x81}", "C:\\dir\\\x95\\.png", "\x81\\", ""},
    {"LeadByteLast", "\x95", "a\x81", "2.0\xAE", ""},
    {"ControlBytes", "\x1b\x01\x1f\n\t", "\x95\n", "\x81\x1b", ""},
    {"VersionOutsideAscii", "", "", "2.0\xAE \x95\x5C\x8E\xA6", ""},
};

class ResultText : public CallBackStruTest, public ::testing::WithParamInterface<RecordCase> {
protected:
    void Fill(CallBackStru& result) const
    {
        const RecordCase& row = GetParam();
        result.Result = -2;
        result.Type = 3;
        result.Width = 1920;
        result.Info = row.info;
        result.command = "CaptureCommand";
        result.LocalPath = row.localPath;
        result.Ver = row.ver;
        result.Content = row.content;
    }
};

// A result goes out as its whole ANSI text converted to UTF-8 did before: the same bytes.
TEST_P(ResultText, Utf8TextIsTheWholeAnsiTextConverted)
{
    CallBackStru result;
    Fill(result);
    const std::wstring wide = AnsiToUnicode(result.ToJsonText().c_str());
    EXPECT_EQ(RecordText(result, kResultPrefix), kResultPrefix + UnicodeToUtf8(wide.c_str()));
}

// A page's text in an echo is UTF-8 already and goes out as it came, the other texts converted.
TEST_P(ResultText, Utf8ContentGoesOutAsItIsAndTheOtherTextsConverted)
{
    CallBackStru reply;
    Fill(reply);
    const std::string content = "\xE3\x81\x82\\ \xE4\xB8\xAD\"";
    reply.Content = content;
    CallBackStru expected;
    Fill(expected);
    const std::wstring wide = AnsiToUnicode(expected.ToJsonText().c_str());
    std::string utf8 = UnicodeToUtf8(wide.c_str());
    utf8.replace(utf8.find("\"Content\":\"") + 11, expected.Content.size(),
                 "\xE3\x81\x82\\\\ \xE4\xB8\xAD\\\"");

    std::string text;
    reply.AppendUtf8JsonText(text);
    EXPECT_EQ(text, utf8);
}

INSTANTIATE_TEST_SUITE_P(
    CallBackStru, ResultText, ::testing::ValuesIn(kRecordCases),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A picture's text is long: the page's text is sized once, for it and the rest together.
TEST_F(CallBackStruTest, Utf8TextOfALongPictureIsSizedOnce)
{
    g_version = "2.0\xAE";
    CallBackStru result;
    result.Info = "C:\\\xE9.png";
    result.Content.assign(8 << 20, 'A');
    const std::string text = RecordText(result, kResultPrefix);
    EXPECT_EQ(text.capacity(), text.size());
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

} // namespace
