/*
 * Checks CUtility's static text helpers: hex digit and hex pair decoding, URL decoding,
 * DecodeCmdParam, and the case-sensitive word checks HasAuthKey and HasVersion. DecodeCmdParam
 * turns a received parameter into a plain ANSI JSON command. Each table gives inputs and the
 * expected outputs, including malformed escapes, zero bytes and bytes above 0x7F.
 */
#include "host/utility.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct HexDigitCase {
    char character;
    int expected;
    // Prints the byte as a number, since some rows hold NUL or bytes above 0x7F that would not
    // print.
    friend void PrintTo(const HexDigitCase& row, std::ostream* out)
    {
        *out << "byte " << static_cast<int>(static_cast<unsigned char>(row.character));
    }
};

class HexDigitValueTest : public ::testing::TestWithParam<HexDigitCase> {};

TEST_P(HexDigitValueTest, GivesTheDigitOrMinusOne)
{
    EXPECT_EQ(CUtility::HexDigitValue(GetParam().character), GetParam().expected);
}

// The non-digit rows sit just outside each digit range ('/' before 0, ':' after 9, '@' before A,
// '`' before a). They also include NUL and high bytes, which may be negative as char.
INSTANTIATE_TEST_SUITE_P(
    CUtility, HexDigitValueTest,
    ::testing::Values(HexDigitCase{'0', 0}, HexDigitCase{'9', 9}, HexDigitCase{'a', 10}, HexDigitCase{'f', 15},
                      HexDigitCase{'A', 10}, HexDigitCase{'F', 15}, HexDigitCase{'g', -1}, HexDigitCase{'G', -1},
                      HexDigitCase{'/', -1}, HexDigitCase{':', -1}, HexDigitCase{'@', -1}, HexDigitCase{'`', -1},
                      HexDigitCase{'\0', -1}, HexDigitCase{'\x80', -1}, HexDigitCase{'\xb0', -1},
                      HexDigitCase{'\xff', -1}));

struct HexPairCase {
    const char* digits;
    unsigned char expected;
    friend void PrintTo(const HexPairCase& row, std::ostream* out) { *out << row.digits; }
};

class HexPairToByteTest : public ::testing::TestWithParam<HexPairCase> {};

TEST_P(HexPairToByteTest, CombinesHighAndLowDigit)
{
    // The expected bytes match (high << 4) | low, with -1 for a non-digit: g1 gives -16 | 1 =
    // 0xF1, and 1g or zz give -1 = 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(CUtility::HexPairToByte(GetParam().digits)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(CUtility, HexPairToByteTest,
                         ::testing::Values(HexPairCase{"4a", 0x4A}, HexPairCase{"A0", 0xA0},
                                           HexPairCase{"00", 0x00}, HexPairCase{"fF", 0xFF},
                                           HexPairCase{"g1", 0xF1}, HexPairCase{"1g", 0xFF},
                                           HexPairCase{"zz", 0xFF}));

struct UrlCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }
    std::string text;
    std::string expected;
};

class UrlDecodeTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlDecodeTest, DecodesEscapesAndPlusSigns)
{
    const std::string text = GetParam().text;
    EXPECT_EQ(CUtility::UrlDecode(text), GetParam().expected);
    EXPECT_EQ(text, GetParam().text) << "the input is not changed";
}

// A percent sign with fewer than two characters after it is copied as it stands, and so is what
// follows: in %+ the plus is not turned into a space. A full escape is always consumed, even with
// non-hex digits, giving the bytes worked out above. %00 yields a real zero byte inside the
// string, so that row builds its expected text with an explicit length of three.
INSTANTIATE_TEST_SUITE_P(
    CUtility, UrlDecodeTest,
    ::testing::Values(UrlCase{"BraceColonAndPlus", "%7B%3a+x", "{: x"},
                      UrlCase{"EscapedPlus", "a%2Bb", "a+b"},
                      UrlCase{"ThreeBytesOfOneCharacter", "%E4%B8%AD", "\xe4\xb8\xad"},
                      UrlCase{"ZeroByteIsKept", "a%00b", std::string("a\0b", 3)},
                      UrlCase{"NonHexDigitsAreConsumed", "%zz%g1!", "\xff\xf1!"},
                      UrlCase{"PercentAtTheEnd", "ab%", "ab%"},
                      UrlCase{"OneDigitAtTheEnd", "ab%4", "ab%4"},
                      UrlCase{"PlusInACutEscapeStays", "%+", "%+"},
                      UrlCase{"LonePercent", "%", "%"},
                      UrlCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

struct DecodeCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }
    std::string text;
    bool urlDecode;
    std::string expected;
};

class DecodeCmdParamTest : public ::testing::TestWithParam<DecodeCase> {};

// The prefix's ANSI code page is 1252.
TEST_P(DecodeCmdParamTest, TurnsTheTextIntoAPlainAnsiCommand)
{
    // DecodeCmdParam changes the string in place.
    std::string text = GetParam().text;
    CUtility::DecodeCmdParam(text, GetParam().urlDecode);
    EXPECT_EQ(text, GetParam().expected);
}

// A JSON string literal is unwrapped to its inner text, and backslashes are dropped everywhere. A
// trailing /" is cut, and with URL decoding an escaped zero ends the text. UTF-8 becomes ANSI
// whether or not URL decoding is on, with ? for a character the code page lacks. Quotes that touch
// a brace inside a value are removed. Percent signs and plus signs are decoded only when urlDecode
// is set.
INSTANTIATE_TEST_SUITE_P(
    CUtility, DecodeCmdParamTest,
    ::testing::Values(
        DecodeCase{"JsonStringLiteral", R"("{\"CmdType\":1,\"AuthKey\":\"k\"}")", false,
                   R"({"CmdType":1,"AuthKey":"k"})"},
        DecodeCase{"UrlEncodedJsonStringLiteral", "%22%7B%5C%22CmdType%5C%22%3A1%7D%22", true, R"({"CmdType":1})"},
        DecodeCase{"SlashQuoteTail", R"({"a":1}/")", true, R"({"a":1})"},
        DecodeCase{"SlashQuoteTailWithBackslashes", R"({"a":1}\/\")", false, R"({"a":1})"},
        DecodeCase{"BackslashesInAValueAreRemoved", R"({"p":"C:\dir\a.jpg"})", false, R"({"p":"C:dira.jpg"})"},
        DecodeCase{"EscapedZeroEndsTheText", R"({"a":1}%00{"b":2})", true, R"({"a":1})"},
        DecodeCase{"PercentZeroZeroWithoutUrlDecoding", "a%00b", false, "a%00b"},
        DecodeCase{"ChineseCharacterBecomesTheDefault", R"({"t":"%E4%B8%AD"})", true, R"({"t":"?"})"},
        DecodeCase{"LatinCharacterBecomesItsAnsiByte", R"({"t":"caf%C3%A9"})", true, "{\"t\":\"caf\xe9\"}"},
        // 0x95 leads a double-byte character on other code pages; here the backslash after it goes.
        DecodeCase{"BackslashAfterA95IsRemoved", "{\"p\":\"\xe2\x80\xa2\\x\"}", false, "{\"p\":\"\x95x\"}"},
        DecodeCase{"Utf8WithoutUrlDecoding", "{\"t\":\"caf\xc3\xa9\"}", false, "{\"t\":\"caf\xe9\"}"},
        DecodeCase{"PercentAndPlusWithUrlDecoding", R"({"t":"a+b%2B%25"})", true, R"({"t":"a b+%"})"},
        DecodeCase{"PercentAndPlusWithoutUrlDecoding", R"({"t":"a+b%2B%25"})", false, R"({"t":"a+b%2B%25"})"},
        DecodeCase{"QuotesBesideBracesInsideValues", R"({"t":"{x}"})", false, R"({"t":{x}})"},
        DecodeCase{"PlainAsciiIsUnchanged", "CmdType=1 x:y, z-w/q [a] 'b'", true, "CmdType=1 x:y, z-w/q [a] 'b'"},
        DecodeCase{"EmptyWithUrlDecoding", "", true, ""},
        DecodeCase{"EmptyWithoutUrlDecoding", "", false, ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

struct SearchCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }
    std::string text;
    bool hasAuthKey;
    bool hasVersion;
};

class TextSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TextSearchTest, FindsTheWordCaseSensitively)
{
    // The searches are plain substring tests: AuthKey and lowercase version match inside longer
    // words such as MyAuthKeys and getversion2, but no other letter case does.
    EXPECT_EQ(CUtility::HasAuthKey(GetParam().text), GetParam().hasAuthKey);
    EXPECT_EQ(CUtility::HasVersion(GetParam().text), GetParam().hasVersion);
}

INSTANTIATE_TEST_SUITE_P(
    CUtility, TextSearchTest,
    ::testing::Values(SearchCase{"Command", R"({"AuthKey":"k","CmdType":1})", true, false},
                      SearchCase{"InsideALongerWord", "MyAuthKeys getversion2", true, true},
                      SearchCase{"OtherLetterCase", "authkey AUTHKEY Version VERSION", false, false},
                      SearchCase{"VersionQuery", "version", false, true},
                      SearchCase{"Empty", "", false, false}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

} // namespace
