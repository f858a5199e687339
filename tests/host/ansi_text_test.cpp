// Texts in a double-byte ANSI code page through the host's command decoding, the JSON reading
// and writing of its records, and the file-name check. Run under a locale whose code page is 932
// or 936, where the second byte of a character can be '\', '{' or '}'.
#include "common/text_convert.h"
#include "host/ansi_text.h"
#include "host/callback_record.h"
#include "host/capture_param.h"
#include "host/utility.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

// One character of the code page for each second byte that the byte-wise passes would mistake.
struct CodePageCharacters {
    UINT codePage;
    std::wstring secondBackslash, secondOpenBrace, secondCloseBrace;
    std::string ansiBackslash, ansiOpenBrace, ansiCloseBrace;
};

const CodePageCharacters kCodePages[] = {
    {932, L"\u8868", L"\u30DC", L"\u30DE", "\x95\x5C", "\x83\x7B", "\x83\x7D"},
    {936, L"\u4E57", L"\u4E84", L"\u4E87", "\x81\x5C", "\x81\x7B", "\x81\x7D"},
};

// Returns the row of kCodePages whose code page equals the active ANSI code page from GetACP, or
// nullptr when no row matches; the pointer is into the static table, so it stays valid for the
// whole run.
const CodePageCharacters* ActiveCodePage()
{
    for (const CodePageCharacters& characters : kCodePages) {
        if (characters.codePage == GetACP())
            return &characters;
    }
    return nullptr;
}

class DoubleByteText : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so every test body may dereference
    // chars without a check.
    void SetUp() override
    {
        chars = ActiveCodePage();
        ASSERT_NE(chars, nullptr) << "runs under code page 932 or 936, not " << GetACP();
        // Both strings hold the three characters in the same order, backslash, open brace, then
        // close brace; each is two bytes in the code page, so ansi is six bytes long.
        wide = chars->secondBackslash + chars->secondOpenBrace + chars->secondCloseBrace;
        ansi = chars->ansiBackslash + chars->ansiOpenBrace + chars->ansiCloseBrace;
        // Guards the hand-written byte rows: if the conversion of the wide characters differs from
        // them, every later expectation would test the wrong bytes.
        ASSERT_EQ(UnicodeToAnsi(wide.c_str()), ansi) << "the table matches the code page";
    }

    static std::string Utf8(const std::wstring& text) { return UnicodeToUtf8(text.c_str()); }

    // As a page sends a command: URL-encoded UTF-8.
    static std::string UrlEncoded(const std::string& text)
    {
        // Every byte is encoded, ASCII included, as a percent sign and two upper-case hex digits:
        // the byte 0x7B gives code >> 4 = 7 and code & 0xF = 11, so "%7B".
        static const char kHexDigits[] = "0123456789ABCDEF";
        std::string encoded;
        for (const char byte : text) {
            // The cast keeps bytes above 0x7F from turning negative, which would index kHexDigits
            // out of range.
            const auto code = static_cast<unsigned char>(byte);
            encoded += '%';
            encoded += kHexDigits[code >> 4];
            encoded += kHexDigits[code & 0xF];
        }
        return encoded;
    }

    const CodePageCharacters* chars = nullptr;
    std::wstring wide;
    std::string ansi;
};

TEST_F(DoubleByteText, CharacterLengthTakesTheSecondByteWithItsLeadByte)
{
    // The lead byte on its own, so the cases below can pair it with a quote or a NUL instead of
    // its real second byte.
    const std::string lead = chars->ansiBackslash.substr(0, 1);
    // The second argument is the number of bytes available; two-byte characters count as 2 only
    // when both bytes are there.
    EXPECT_EQ(AnsiCharLength(chars->ansiBackslash.c_str(), 2), 2u);
    EXPECT_EQ(AnsiCharLength(chars->ansiCloseBrace.c_str(), 2), 2u);
    EXPECT_EQ(AnsiCharLength(lead.c_str(), 1), 1u) << "a lead byte at the end stands alone";
    EXPECT_EQ(AnsiCharLength((lead + "\"").c_str(), 2), 1u) << "a quote never trails";
    EXPECT_EQ(AnsiCharLength((lead + '\0').data(), 2), 1u) << "nor a NUL";
    EXPECT_EQ(AnsiCharLength("\\\\", 2), 1u);
    EXPECT_EQ(AnsiCharLength("ab", 2), 1u);
}

TEST_F(DoubleByteText, FindFirstOfSeesNoSlashInsideACharacter)
{
    // The only backslash bytes in ansi are second bytes, so nothing is found; with a real slash
    // appended, the match is at index ansi.size(), that is 6.
    EXPECT_EQ(AnsiFindFirstOf(ansi + ".png", "\\/"), std::string::npos);
    EXPECT_EQ(AnsiFindFirstOf(ansi + "\\x", "\\/"), ansi.size());
    EXPECT_EQ(AnsiFindFirstOf(ansi + "/x", "\\/"), ansi.size());
}

TEST_F(DoubleByteText, ReplaceAllMatchesOnlyAtTheStartOfACharacter)
{
    // The character's second byte '}' followed by the quote would match "}\"" if scanned byte by
    // byte; only the ASCII pair at the end may be replaced.
    std::string text = chars->ansiCloseBrace + "\"}\"";
    CUtility::ReplaceAll(text, "}\"", "}");
    EXPECT_EQ(text, chars->ansiCloseBrace + "\"}");
}

struct DecodeCase {
    const char* name;
    // Gives gtest the row name in failure output instead of raw bytes.
    friend void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }
    // In both texts, C stands for the three characters, B for a backslash and Q for a quote.
    const char* command;
    bool urlEncoded;
    const char* expected;
};

class DoubleByteDecoding : public DoubleByteText, public ::testing::WithParamInterface<DecodeCase> {
protected:
    // Builds a test text from a pattern: "{QpQ:QCQ}" with characters X becomes {"p":"X"}.
    std::string Expand(const std::string& pattern, const std::string& characters) const
    {
        std::string text;
        for (const char c : pattern)
            text += c == 'C' ? characters : c == 'B' ? std::string("\\") : c == 'Q' ? std::string("\"") : std::string(1, c);
        return text;
    }
};

TEST_P(DoubleByteDecoding, KeepsEverySecondByteOfTheCharacters)
{
    // The command carries the characters as UTF-8 while the expectation uses their code-page
    // bytes, so decoding is expected to convert UTF-8 to the ANSI code page as well.
    std::string text = Expand(GetParam().command, Utf8(wide));
    if (GetParam().urlEncoded)
        text = UrlEncoded(text);
    CUtility::DecodeCmdParam(text, GetParam().urlEncoded);
    EXPECT_EQ(text, Expand(GetParam().expected, ansi));
}

INSTANTIATE_TEST_SUITE_P(
    CUtility, DoubleByteDecoding,
    ::testing::Values(
        DecodeCase{"PlainObject", "{QpQ:QCQ}", false, "{QpQ:QCQ}"},
        DecodeCase{"UrlEncodedObject", "{QpQ:QC.pngQ}", true, "{QpQ:QC.pngQ}"},
        DecodeCase{"JsonStringLiteral", "Q{BQpBQ:BQCBQ}Q", true, "{QpQ:QCQ}"},
        DecodeCase{"BackslashBetweenCharactersIsRemoved", "{QpQ:QCBCQ}", false, "{QpQ:QCCQ}"},
        DecodeCase{"SlashQuoteAfterACharacterStays", "{QpQ:QC/Q}", false, "{QpQ:QC/Q}"},
        DecodeCase{"SlashQuoteTailAfterTheObjectGoes", "{QpQ:QCQ}/Q", true, "{QpQ:QCQ}"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST_F(DoubleByteText, DecodedCommandParsesIntoTheCharactersOfTheAnsiCodePage)
{
    // Each value ends in another of the characters, right before its closing quote.
    const std::wstring command = L"{\"CmdType\":0,\"AuthKey\":\"k\",\"DefaultPath\":\"" + wide +
                                 L".png\",\"MoreInfo\":\"" + chars->secondOpenBrace +
                                 chars->secondBackslash + L"\",\"SetToolbarText\":\"" +
                                 chars->secondCloseBrace + L"\",\"SetSaveName\":\"" +
                                 chars->secondOpenBrace + L"\"}";
    // The whole command is percent-encoded, as a page sends it, before decoding.
    std::string text = UrlEncoded(Utf8(command));
    CUtility::DecodeCmdParam(text, true);
    CaptureParam param;
    // Parsing must succeed even though each value's last byte before its closing quote can be '\',
    // '{' or '}'.
    ASSERT_TRUE(param.FromJsonText(text.c_str())) << text;
    EXPECT_EQ(param.DefaultPath, ansi + ".png");
    EXPECT_EQ(param.MoreInfo, chars->ansiOpenBrace + chars->ansiBackslash);
    EXPECT_EQ(param.SetToolbarText, chars->ansiCloseBrace);
    EXPECT_EQ(param.SetSaveName, chars->ansiOpenBrace);
    // Converting the parsed path back to UTF-16 must give the original characters.
    EXPECT_EQ(AnsiToUnicode(param.DefaultPath.c_str()), wide + L".png");
}

// "u00ab" right after the character whose second byte is '\': read as an escape, it would be one.
std::wstring InfoText(const CodePageCharacters& chars)
{
    return chars.secondBackslash + L"u00ab" + chars.secondOpenBrace + chars.secondCloseBrace;
}

std::string AnsiInfoText(const CodePageCharacters& chars)
{
    return chars.ansiBackslash + "u00ab" + chars.ansiOpenBrace + chars.ansiCloseBrace;
}

// Fills the record with fixed values and returns the same object, so callers can chain ToJsonText
// or AppendUtf8JsonText onto it.
CallBackStru& ResultHolding(CallBackStru& result, const CodePageCharacters& chars, const std::string& ansi)
{
    result.Result = 0;
    result.Type = 1;
    result.Info = AnsiInfoText(chars);
    result.command = "CaptureCommand";
    result.LocalPath = "C:\\dir\\" + ansi + ".png";
    result.Ver = "1.0";
    return result;
}

TEST_F(DoubleByteText, WriterPassesTheCharactersWholeAndEscapesOnlyRealBackslashes)
{
    CallBackStru result;
    // Keys come out sorted, capitals before lower case, with unset fields at their defaults and a
    // trailing newline; Info appears unchanged because its only backslash byte is a second byte,
    // while LocalPath's real backslashes are doubled.
    EXPECT_EQ(ResultHolding(result, *chars, ansi).ToJsonText(),
              "{\"Content\":\"\",\"Height\":0,\"Info\":\"" + AnsiInfoText(*chars) +
                  "\",\"LocalPath\":\"C:\\\\dir\\\\" + ansi +
                  ".png\",\"Result\":0,\"Type\":1,\"Ver\":\"1.0\",\"Width\":0,"
                  "\"command\":\"CaptureCommand\",\"x\":0,\"y\":0}\n");
}

TEST_F(DoubleByteText, ResultAsThePageReceivesItIsValidJsonHoldingTheCharacters)
{
    CallBackStru result;
    std::string utf8;
    ResultHolding(result, *chars, ansi).AppendUtf8JsonText(utf8);

    Json::CharReaderBuilder builder;
    // Strict settings make any malformed escape or trailing text fail the parse instead of being
    // tolerated.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    ASSERT_TRUE(reader->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors)) << errors;
    EXPECT_EQ(value["LocalPath"].asString(), Utf8(L"C:\\dir\\" + wide + L".png"));
    // "u00ab" must survive as plain letters, showing the second byte was not written as the start
    // of an escape.
    EXPECT_EQ(value["Info"].asString(), Utf8(InfoText(*chars)));
}

TEST_F(DoubleByteText, WrittenResultReadsBackIntoTheSameTexts)
{
    CallBackStru written;
    const std::string text = ResultHolding(written, *chars, ansi).ToJsonText();
    CallBackStru read;
    // Reading the written text must undo exactly what writing did, leaving the code-page bytes
    // unchanged.
    ASSERT_TRUE(read.FromJsonText(text.c_str())) << text;
    EXPECT_EQ(read.Info, written.Info);
    EXPECT_EQ(read.LocalPath, written.LocalPath);
}

TEST_F(DoubleByteText, EchoReplyWritesThePageTextByteByByteAndItsAnsiTextsByCharacter)
{
    // UTF-8 characters whose last byte a walk of the code page takes for a lead byte (U+3042 on
    // 932 and 936, U+4E2D on 936), each before a backslash that would pass as its second byte.
    for (const std::wstring character : {L"\u3042", L"\u4E2D"}) {
        CallBackStru reply;
        reply.command = "echo";
        reply.Content = Utf8(character + L"\\");
        reply.Ver = ansi;
        const std::string text = reply.ToJsonText();
        // The real backslash in Content is doubled even though the byte before it looks like a
        // lead byte, and Ver's characters pass through whole.
        EXPECT_EQ(text, "{\"Content\":\"" + Utf8(character) +
                            "\\\\\",\"Height\":0,\"Info\":\"\",\"LocalPath\":\"\",\"Result\":0,"
                            "\"Type\":0,\"Ver\":\"" + ansi +
                            "\",\"Width\":0,\"command\":\"echo\",\"x\":0,\"y\":0}\n");
    }
}

} // namespace
