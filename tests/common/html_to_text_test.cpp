/*
 * Tests the conversion of clipboard HTML into plain text. ParseHtmlFormat takes data laid out as
 * the clipboard's HTML format, finds the fragment between its StartFragment and EndFragment
 * offsets and converts it through the same rules that HtmlToText applies. Each fragment runs
 * twice, with and without plain text offered on the clipboard: beside plain text only a fragment
 * holding a picture is converted. Malformed headers, a null pointer and blocks cut short must give
 * 0 and leave the output untouched, while very long inputs check that conversion finishes in one
 * pass.
 */
#include "common/html_to_text.h"

#include "tests/common/clipboard_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

using testing_support::ClipboardWriter;
using testing_support::MakeHtmlFormat;

// Any change to this sentinel shows that the output was written when it should not have been.
const std::wstring kUntouched = L"<untouched>";

// Either a plain text beside the HTML, or nothing else on the clipboard at all.
void OfferPlainText(ClipboardWriter& clipboard, bool plainText)
{
    // ASSERT in a helper only leaves the helper, so a test continues even if the clipboard was not
    // ready.
    ASSERT_TRUE(clipboard.ready());
    if (plainText) {
        ASSERT_TRUE(clipboard.PutText(L"plain"));
    }
    // The clipboard is closed before the code under test runs, leaving either only plain text or
    // nothing on it.
    clipboard.Close();
}

struct FragmentCase {
    const char* name;
    const char* fragment;  // UTF-8
    const wchar_t* text;
    bool convertedBesidePlainText;  // only a fragment with a picture is read when plain text is there too
};

void PrintTo(const FragmentCase& testCase, std::ostream* out) { *out << testCase.name; }

// Notable rules: a file URL loses its scheme and slashes, an img without a double-quoted src takes
// the next double-quoted src further on, a slash outside tags is doubled, and only the named
// entities listed and &#39; are decoded.
const FragmentCase kFragments[] = {
    {"ImageWithThreeSlashFileUrl", "<img src=\"file:///C:/pics/a.png\">", L"C:/pics/a.png", true},
    {"ImageWithTwoSlashFileUrl", "<img src=\"file://server/share/a.png\">", L"server/share/a.png", true},
    {"ImageFileUrlInCapitals", "<IMG src=\"FILE:///C:/U.PNG\">", L"C:/U.PNG", true},
    {"ImageSourceEntitiesDecoded", "<img src=\"file:///C:/a&amp;b.png\">", L"C:/a&b.png", true},
    {"ImageSingleQuotedSourceGivesNothing", "<img src='file:///C:/a.png'>x", L"x", true},
    {"ImageTakesNextDoubleQuotedSourceFurtherOn",
     "<img src='a.png'><p>t</p><img src=\"file:///C:/b.png\">", L"C:/b.png\r\nt\r\n\r\nC:/b.png", true},
    {"SlashOutsideTagsDoubled", "a/b", L"a//b", false},
    {"TwoParagraphs", "<p>one</p><p>two</p>", L"one\r\n\r\ntwo\r\n\r\n", false},
    {"ParagraphWithAttribute", "xy<p class=\"c\">one</p>", L"xy\r\none\r\n\r\n", false},
    {"HeadingEndedByOneBreakWhenTextEndsWithOne", "<h2>ab<br></h2>c", L"ab\r\n\r\nc", false},
    {"TableRowOfTwoCells", "<table><tr><td>a</td><td>b</td></tr></table>", L"a\tb\t\r\n", false},
    {"ListItemsEndLines", "<ul><li>one</li><li>two</li></ul>", L"one\r\ntwo\r\n", false},
    {"DivNotBrokenAfterShortText", "<div>a</div><div>bc</div>d", L"abc\r\nd", false},
    {"ScriptAndStyleContentDropped", "x<script>var a = 1;</script>y<style>p { }</style>z", L"xyz", false},
    {"BreakInsideScriptStillBreaks", "x<script>if (a)<br>b</script>y", L"x\r\ny", false},
    {"CommentDropped", "a<!-- hidden <p> -->b", L"ab", false},
    {"UnclosedCommentDropsTheRest", "a<!-- open b<p>c", L"a", false},
    {"UnclosedTagEndsTheWalk", "a&amp;b<span class=", L"a&b", false},
    {"UpperCaseTags", "<P>one</P>two<BR>three", L"one\r\n\r\ntwo\r\nthree", false},
    {"BreakWithSlash", "one<br/>two<br />three", L"one\r\ntwo\r\nthree", false},
    {"PreTreatedAsParagraph", "<pre>code</pre>after", L"code\r\n\r\nafter", false},
    {"TabsAndLineBreaksDropped", "a\tb\r\nc\nd", L"abcd", false},
    {"AmpersandBeforeLtStaysEntity", "a &amp;lt; b", L"a &lt; b", false},
    {"ApostropheReference", "it&#39;s", L"it's", false},
    {"NamedEntities", "&quot;&lt;&gt;&nbsp;&amp;", L"\"<> &", false},
    {"HexadecimalReferenceLeftAlone", "&#x41;&#65;&copy;", L"&#x41;&#65;&copy;", false},
    {"Utf8Decoded", "\xc3\xa4/\xe4\xb8\xad", L"\u00e4//\u4e2d", false},
};

// Each test gets its own clipboard writer, so the plain-text choice of one case does not carry
// over.
class ParseHtmlFormatFragmentTest : public ::testing::TestWithParam<std::tuple<FragmentCase, bool>> {
protected:
    ClipboardWriter m_clipboard;
};

TEST_P(ParseHtmlFormatFragmentTest, ConvertsUnlessPlainTextIsOfferedWithoutPicture)
{
    const FragmentCase& testCase = std::get<0>(GetParam());
    const bool plainText = std::get<1>(GetParam());
    OfferPlainText(m_clipboard, plainText);
    const std::string data = MakeHtmlFormat(testCase.fragment);
    std::wstring out = kUntouched;

    // The length counts the NUL ending c_str, so the whole data plus its terminator is offered.
    const int result = ParseHtmlFormat(data.c_str(), data.size() + 1, out);

    // Beside plain text, a fragment without a picture is left to the plain text: 0 and no output.
    if (plainText && !testCase.convertedBesidePlainText) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, kUntouched);
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, testCase.text);
}

// Test names join the case name with the clipboard choice, giving each combination its own
// readable name.
INSTANTIATE_TEST_SUITE_P(Fragments, ParseHtmlFormatFragmentTest,
                         ::testing::Combine(::testing::ValuesIn(kFragments), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_BesidePlainText" : "_Alone");
                         });

struct DataCase {
    const char* name;
    std::string data;
};

void PrintTo(const DataCase& testCase, std::ostream* out) { *out << testCase.name; }

// A header with StartHTML and EndHTML but no fragment markers; each refused case adds its own
// markers after it.
const std::string kHeaderOnly = "Version:0.9\r\nStartHTML:0\r\nEndHTML:0\r\n";

// Offsets past the data, a start not before the end, a negative start, missing markers, no digits,
// an empty fragment and numbers too large for any integer must all be refused.
const DataCase kRefusedData[] = {
    {"FragmentOffsetPastTheData", kHeaderOnly + "StartFragment:500\r\nEndFragment:600\r\n<b>x</b>"},
    {"StartNotBeforeEnd", kHeaderOnly + "StartFragment:60\r\nEndFragment:60\r\n<b>x</b>"},
    {"NegativeStart", kHeaderOnly + "StartFragment:-5\r\nEndFragment:60\r\n<b>x</b>"},
    {"NoStartMarker", kHeaderOnly + "EndFragment:60\r\n<b>x</b>"},
    {"NoEndMarker", kHeaderOnly + "StartFragment:40\r\n<b>x</b>"},
    {"MarkerWithoutDigits", kHeaderOnly + "StartFragment:x\r\nEndFragment:0\r\n<b>x</b>"},
    {"EmptyFragment", MakeHtmlFormat("")},
    {"OffsetBeyondAnyInteger", kHeaderOnly + "StartFragment:99999999999999999999\r\nEndFragment:99999999999999999999999\r\n"},
};

class ParseHtmlFormatRefusalTest : public ::testing::TestWithParam<std::tuple<DataCase, bool>> {
protected:
    ClipboardWriter m_clipboard;
};

TEST_P(ParseHtmlFormatRefusalTest, GivesNothingWithoutFragment)
{
    OfferPlainText(m_clipboard, std::get<1>(GetParam()));
    const std::string& data = std::get<0>(GetParam()).data;
    std::wstring out = kUntouched;

    // The result must be 0 with or without plain text beside the data, and the output untouched.
    EXPECT_EQ(ParseHtmlFormat(data.c_str(), data.size() + 1, out), 0);
    EXPECT_EQ(out, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Data, ParseHtmlFormatRefusalTest,
                         ::testing::Combine(::testing::ValuesIn(kRefusedData), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_BesidePlainText" : "_Alone");
                         });

std::wstring Repeat(const std::wstring& piece, size_t count)
{
    std::wstring text;
    // Reserving the full size up front keeps building the two-million-repeat inputs from taking
    // repeated reallocations.
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Enough repeats that work growing with their square would run far past the test's timeout.
const size_t kManyRepeats = 2000000;

struct LongHtmlCase {
    const char* name;
    std::wstring (*html)();
    std::wstring (*text)();
};

void PrintTo(const LongHtmlCase& testCase, std::ostream* out) { *out << testCase.name; }

// Before one source, every img tag takes that later source, so 2000000 tags plus the last give
// 2000001 copies of "a"; finding the source again for each tag would grow with the square of the
// count.
const LongHtmlCase kLongHtmls[] = {
    {"ImageTagsWithoutAnySource", [] { return Repeat(L"<img>", kManyRepeats); }, [] { return std::wstring(); }},
    {"ImageTagsBeforeOneSource", [] { return Repeat(L"<img>", kManyRepeats) + L"<img src=\"a\">"; },
     [] { return std::wstring(kManyRepeats + 1, L'a'); }},
    {"ImageTagsAfterASourceWithoutClosingQuote",
     [] { return L"<img src=\"a>" + Repeat(L"<img>", kManyRepeats); }, [] { return std::wstring(); }},
    {"Entities", [] { return Repeat(L"&amp;", kManyRepeats); }, [] { return std::wstring(kManyRepeats, L'&'); }},
};

class HtmlToTextLongTest : public ::testing::TestWithParam<LongHtmlCase> {};

TEST_P(HtmlToTextLongTest, ConvertsInOnePass)
{
    const std::wstring html = GetParam().html();
    std::wstring out;

    // ASSERT stops the test on a failed conversion before the long comparison.
    ASSERT_EQ(HtmlToText(html.c_str(), out), 1);

    // Plain == rather than EXPECT_EQ keeps a failure from printing millions of characters; only
    // the output's length is reported.
    EXPECT_TRUE(out == GetParam().text()) << "a text of " << out.size() << " characters";
}

INSTANTIATE_TEST_SUITE_P(Repeats, HtmlToTextLongTest, ::testing::ValuesIn(kLongHtmls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseHtmlFormatTest, NullDataGivesNothing)
{
    std::wstring out = kUntouched;
    // A null pointer gives 0 even with a nonzero size, and the output stays as it was.
    EXPECT_EQ(ParseHtmlFormat(nullptr, 100, out), 0);
    EXPECT_EQ(out, kUntouched);
}

struct CutBlockCase {
    const char* name;
    const char* fragment;
    const char* cutBefore;  // the block ends right before this text, which still follows in memory
    int result;
    const wchar_t* text;  // with result 1
};

void PrintTo(const CutBlockCase& testCase, std::ostream* out) { *out << testCase.name; }

// Cut inside the fragment, the text stops at the cut and gives "abc"; cut before the end marker,
// the header is incomplete and nothing is converted.
const CutBlockCase kCutBlocks[] = {
    {"InsideTheFragment", "<b>abc</b>def", "</b>", 1, L"abc"},
    {"BeforeTheEndMarker", "<b>abc</b>", "EndFragment:", 0, nullptr},
};

class ParseHtmlFormatCutBlockTest : public ::testing::TestWithParam<CutBlockCase> {
protected:
    ClipboardWriter m_clipboard;
};

TEST_P(ParseHtmlFormatCutBlockTest, ReadsNothingPastTheBlock)
{
    const CutBlockCase& testCase = GetParam();
    OfferPlainText(m_clipboard, false);
    const std::string data = MakeHtmlFormat(testCase.fragment);
    // No NUL ends the block: the rest of the data lies right behind it.
    const size_t cut = data.find(testCase.cutBefore);
    ASSERT_NE(cut, std::string::npos);
    std::wstring out = kUntouched;

    // data() is passed with the cut as size, so no NUL lies inside the block.
    EXPECT_EQ(ParseHtmlFormat(data.data(), cut, out), testCase.result);
    EXPECT_EQ(out, testCase.text ? testCase.text : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ParseHtmlFormatCutBlockTest, ::testing::ValuesIn(kCutBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseHtmlFormatTest, FragmentStopsAtNul)
{
    ClipboardWriter clipboard;
    OfferPlainText(clipboard, false);
    std::string data = MakeHtmlFormat("ab");
    // The second fragment character becomes a NUL while the given size still covers the whole
    // data.
    data[data.find("ab") + 1] = '\0';
    std::wstring out;

    EXPECT_EQ(ParseHtmlFormat(data.data(), data.size(), out), 1);
    // The fragment ends at the NUL, so only "a" is converted, with result 1.
    EXPECT_EQ(out, L"a");
}

} // namespace
