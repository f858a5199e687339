// Built twice: against the host's string form and against the plug-in's buffer form.
#include "common/text_convert.h"
#include "tests/common/guarded_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <malloc.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

// A conversion's result as text, or nothing for a failure.
#ifdef CAPTURE_PLUGIN_BUILD
// The buffer must hold the text, its terminator and one more zero element, and nothing else.
template <typename Char>
std::optional<std::basic_string<Char>> Result(Char* buffer)
{
    // The buffer is taken into a unique_ptr at once, so it is released on every path out,
    // including the early return for null and any failed expectation below.
    const std::unique_ptr<Char[]> owned(buffer);
    // The plug-in form reports a failure as a null buffer. An empty input that converts cleanly
    // still gives a buffer, so here an empty text and a failure stay apart.
    if (!owned)
        return std::nullopt;
    std::basic_string<Char> text(owned.get());
    // _msize gives the allocation's size in bytes. For the wide text "abc" the block must be
    // exactly (3 + 2) * sizeof(wchar_t), which is 10 bytes: the three letters, the terminator and
    // one more zero.
    EXPECT_EQ(_msize(owned.get()), (text.size() + 2) * sizeof(Char));
    // The element after the terminator must be zero as well, so every buffer ends in two zeros.
    EXPECT_EQ(owned[text.size() + 1], Char{0});
    return text;
}
#else
// The host's form reports a failure as the empty string.
template <typename Char>
std::optional<std::basic_string<Char>> Result(std::basic_string<Char> text)
{
    // An empty string counts as a failure here, so the host form cannot tell an empty input's
    // result from a failed conversion.
    if (text.empty())
        return std::nullopt;
    return text;
}
#endif

template <typename Char>
void ExpectConverted(const std::optional<std::basic_string<Char>>& result, const std::basic_string<Char>& expected)
{
#ifdef CAPTURE_PLUGIN_BUILD
    // In the plug-in build an empty expected text still needs a buffer to come back; a null buffer
    // fails the test even when the empty text is expected.
    ASSERT_TRUE(result.has_value()) << "an empty or valid text is no failure";
    EXPECT_EQ(*result, expected);
#else
    // In the host build a failure maps to the empty text through value_or. So the "Empty" rows
    // pass whether the host reports success or failure for them.
    EXPECT_EQ(result.value_or(std::basic_string<Char>()), expected);
#endif
}

struct NarrowToWideCase {
    const char* name;
    const char* input;
    std::wstring expected;
};

// The row is printed by its name field, so failure messages and test listings show the case name
// and not its bytes.
void PrintTo(const NarrowToWideCase& testCase, std::ostream* out) { *out << testCase.name; }

class Utf8ToUnicodeTest : public testing::TestWithParam<NarrowToWideCase> {};

TEST_P(Utf8ToUnicodeTest, ConvertsUpToTheFirstNul)
{
    // Result takes whichever form the build returns, a buffer or a string, so this one test body
    // serves both builds.
    ExpectConverted(Result(Utf8ToUnicode(GetParam().input)), GetParam().expected);
}

// The final lambda makes each row's name the test's suffix. gtest needs these suffixes to be
// unique in the suite and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8ToUnicodeTest, testing::Values(
    NarrowToWideCase{"ThreeByteSequence", "\xE4\xB8\xAD", L"\x4E2D"},
    NarrowToWideCase{"Ascii", "ABC.jpg", L"ABC.jpg"},
    NarrowToWideCase{"FourByteSequenceGivesSurrogatePair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    NarrowToWideCase{"Empty", "", L""},
    NarrowToWideCase{"IllFormedByteIsReplacedNotRejected", "a\xFF" "b", L"a\xFFFD" L"b"}),
    [](const auto& info) { return std::string(info.param.name); });

class AnsiToUnicodeTest : public testing::TestWithParam<NarrowToWideCase> {};

TEST_P(AnsiToUnicodeTest, ConvertsFromTheAnsiCodePage)
{
    // GetACP returns the ANSI code page of the process. The expected texts below are right only
    // for 1252, so on any other page the test stops here rather than compare.
    ASSERT_EQ(GetACP(), 1252u) << "the cases are written for code page 1252";
    ExpectConverted(Result(AnsiToUnicode(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, AnsiToUnicodeTest, testing::Values(
    NarrowToWideCase{"LatinLetter", "caf\xE9", L"caf\xE9"},
    NarrowToWideCase{"EuroSign", "\x80", L"\x20AC"},
    NarrowToWideCase{"Ascii", "serverset.ini", L"serverset.ini"},
    NarrowToWideCase{"Empty", "", L""}),
    [](const auto& info) { return std::string(info.param.name); });

struct WideToUtf8Case {
    const char* name;
    const wchar_t* input;
    std::string expected;
};

void PrintTo(const WideToUtf8Case& testCase, std::ostream* out) { *out << testCase.name; }

class UnicodeToUtf8Test : public testing::TestWithParam<WideToUtf8Case> {};

TEST_P(UnicodeToUtf8Test, ConvertsUpToTheFirstNul)
{
    ExpectConverted(Result(UnicodeToUtf8(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnicodeToUtf8Test, testing::Values(
    WideToUtf8Case{"CjkCharacter", L"\x4E2D", "\xE4\xB8\xAD"},
    WideToUtf8Case{"SurrogatePair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    WideToUtf8Case{"LatinLetter", L"caf\xE9", "caf\xC3\xA9"},
    WideToUtf8Case{"Empty", L"", ""},
    WideToUtf8Case{"UnpairedSurrogateIsReplacedNotRejected", L"a\xD800", "a\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversionTest, NullInputIsAFailure)
{
    // Each of the three conversions gets a null input and must report a failure: a null buffer in
    // the plug-in build, an empty string in the host build.
    EXPECT_FALSE(Result(UnicodeToUtf8(nullptr)).has_value());
    EXPECT_FALSE(Result(AnsiToUnicode(nullptr)).has_value());
    EXPECT_FALSE(Result(Utf8ToUnicode(nullptr)).has_value());
}

// Each text ends the readable memory with more text after its first NUL: a conversion that read
// past the NUL would take that text in, or fault at the end of the page.
TEST(TextConversionTest, TextAfterTheFirstNulIsNotRead)
{
    testing_support::GuardedPage memory;
    // Without the guarded memory the test cannot place its texts, so it stops here.
    ASSERT_TRUE(memory.ready());
    // The "s" literal keeps the embedded NUL, so the bytes placed are 'a', NUL and 'b'. A
    // conversion that stops at the NUL gives just "a".
    ExpectConverted(Result(Utf8ToUnicode(memory.PlaceAtEnd("a\0b"s))), std::wstring(L"a"));
    ExpectConverted(Result(AnsiToUnicode(memory.PlaceAtEnd("x\0y"s))), std::wstring(L"x"));
    ExpectConverted(Result(UnicodeToUtf8(memory.PlaceAtEnd(L"a\0b"s))), std::string("a"));
}

TEST(TextConversionTest, Utf8RoundTripKeepsEveryPlane)
{
    // The path holds characters that need two, three and four UTF-8 bytes. The last of them is a
    // surrogate pair in the wide text.
    const std::wstring text = L"C:\\Users\\\x00E9\x4E2D\xD83D\xDE00\\pic.png";
    const auto utf8 = Result(UnicodeToUtf8(text.c_str()));
    ASSERT_TRUE(utf8.has_value());
    // Converting the UTF-8 back must give the original wide text unit for unit, surrogate pair
    // included.
    ExpectConverted(Result(Utf8ToUnicode(utf8->c_str())), text);
}

struct WideEditCase {
    const char* name;
    std::wstring text;
    std::wstring expected;
};

void PrintTo(const WideEditCase& testCase, std::ostream* out) { *out << testCase.name; }

class ToLowerWTest : public testing::TestWithParam<WideEditCase> {};

TEST_P(ToLowerWTest, LowerCasesAsciiCapitalsOnly)
{
    std::wstring text = GetParam().text;
    // ToLowerW changes the string in place and returns nothing to compare.
    ToLowerW(text);
    EXPECT_EQ(text, GetParam().expected);
}

// Only A to Z change. '@' and '[' sit next to that range, and the accented, full-width and Greek
// capitals lie beyond ASCII; all of these stay as they are.
INSTANTIATE_TEST_SUITE_P(Texts, ToLowerWTest, testing::Values(
    WideEditCase{"FileName", L"ABC.JPG", L"abc.jpg"},
    WideEditCase{"AccentedAndFullWidthCapitalsStay", L"\x00C9\xFF21\x0391Z", L"\x00C9\xFF21\x0391z"},
    WideEditCase{"NeighboursOfTheRangeStay", L"@AZ[", L"@az["},
    WideEditCase{"Empty", L"", L""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplaceCase {
    const char* name;
    std::wstring text;
    const wchar_t* search;
    const wchar_t* replacement;
    std::wstring expected;
};

void PrintTo(const ReplaceCase& testCase, std::ostream* out) { *out << testCase.name; }

class ReplaceAllWTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllWTest, ReplacesEveryOccurrence)
{
    std::wstring text = GetParam().text;
    // The search and replacement texts may be null. The rows below expect a null or empty search,
    // or a null replacement, to leave the text as it is.
    ReplaceAllW(text, GetParam().search, GetParam().replacement);
    EXPECT_EQ(text, GetParam().expected);
}

// In the first row each "a" becomes "aa" and inserted text is not searched again: three
// occurrences give six letters, not an endless growth.
INSTANTIATE_TEST_SUITE_P(Texts, ReplaceAllWTest, testing::Values(
    ReplaceCase{"ReplacementTakesNoPartInLaterMatches", L"aaa", L"a", L"aa", L"aaaaaa"},
    ReplaceCase{"EmptyReplacementDeletes", L"a\r\nb\r\n", L"\r", L"", L"a\nb\n"},
    ReplaceCase{"LongerSearchText", L"&lt;b&gt;&lt;", L"&lt;", L"<", L"<b&gt;<"},
    ReplaceCase{"NoOccurrence", L"abc", L"x", L"y", L"abc"},
    ReplaceCase{"NullSearchChangesNothing", L"abc", nullptr, L"y", L"abc"},
    ReplaceCase{"NullReplacementChangesNothing", L"abc", L"b", nullptr, L"abc"},
    ReplaceCase{"EmptySearchChangesNothing", L"abc", L"", L"y", L"abc"}),
    [](const auto& info) { return std::string(info.param.name); });

class TrimWTest : public testing::TestWithParam<WideEditCase> {};

TEST_P(TrimWTest, RemovesOuterSpacesOnly)
{
    std::wstring text = GetParam().text;
    // TrimW removes only the space character. A tab, CR or LF stops it, so " \tx\r\n " loses just
    // its two outer spaces.
    TrimW(text);
    EXPECT_EQ(text, GetParam().expected);
}

// A text made only of spaces comes back whole, not empty.
INSTANTIATE_TEST_SUITE_P(Texts, TrimWTest, testing::Values(
    WideEditCase{"TwoSpacesEachSide", L"  a b  ", L"a b"},
    WideEditCase{"Empty", L"", L""},
    WideEditCase{"OnlySpacesStay", L"   ", L"   "},
    WideEditCase{"TabsStay", L"\ta b\t", L"\ta b\t"},
    WideEditCase{"SpacesOutsideTabs", L" \tx\r\n ", L"\tx\r\n"},
    WideEditCase{"NothingToTrim", L"x", L"x"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef CAPTURE_PLUGIN_BUILD
// The message lies in memory that cannot be read, so reading it faults; and the work folder,
// where a log file would go, stays empty.
TEST(WriteLogTest, IgnoresItsArgument)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id in the folder name keeps concurrent runs of the test from sharing a folder.
    const std::wstring folder = std::wstring(temp) + L"write_log_test_" + std::to_wstring(GetCurrentProcessId());
    testing_support::GuardedPage memory;
    ASSERT_TRUE(memory.ready());
    // CreateDirectoryW fails when the folder already exists. A leftover folder from an earlier run
    // therefore stops the test before it can hide a written log.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    wchar_t savedProfile[MAX_PATH] = {};
    // A result of 0 is taken as "unset", and the variable is then removed afterwards instead of
    // set to the saved text.
    const DWORD savedLength = GetEnvironmentVariableW(L"USERPROFILE", savedProfile, MAX_PATH);
    // With USERPROFILE pointing at the new empty folder, the work folder comes out as that folder,
    // so any log file would land there.
    SetEnvironmentVariableW(L"USERPROFILE", folder.c_str());

    WriteLog("InitCapture begin.");
    // The calls pass an ordinary message, memory that faults when read, and null; each must return
    // without touching its argument or writing anything.
    WriteLog(memory.Unreadable());
    WriteLog(nullptr);

    SetEnvironmentVariableW(L"USERPROFILE", savedLength ? savedProfile : nullptr);
    // RemoveDirectoryW succeeds only on an empty folder, so its success shows that no file was
    // left there.
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "nothing was written into the work folder";
}
#endif

} // namespace
