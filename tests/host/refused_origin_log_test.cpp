// Which refused handshakes reach the host's log: the first of each origin, a few lines a window
// in all, and a count of those left out in the next line. Times are given, not waited for.
#include "host/refused_origin_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One refusal as handed to the log: the origin text exactly as it reaches the log, and the
// tick-count time in milliseconds at which it arrives.
struct Refusal {
    std::string origin;
    ULONGLONG at;
    // Empty when the refusal is left out.
    std::string line;
};

// A named sequence that is replayed in order against one fresh log, so the line expected for each
// refusal depends on every refusal before it in the same case.
struct RefusalCase {
    const char* name;
    std::vector<Refusal> refusals;
};

std::string Origin(int index)
{
    return "http://site" + std::to_string(index) + ".example";
}

// Ten new origins at once: a window's whole budget.
std::vector<Refusal> FillWindow(ULONGLONG at)
{
    std::vector<Refusal> refusals;
    for (int index = 0; index < static_cast<int>(kRefusedOriginLinesPerWindow); ++index)
        refusals.push_back({Origin(index), at, "refused origin: " + Origin(index)});
    return refusals;
}

// Takes first by value so it can be extended and returned without changing the caller's vector;
// the refusals in then follow those in first in order.
std::vector<Refusal> Joined(std::vector<Refusal> first, const std::vector<Refusal>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// In the first case, a is logged at 0 and its repeats at 1 and 2 are left out, so b's line at 3
// carries "(2 refusals not logged)". The count then starts again, so the a at 4 shows up on c's
// line in singular form. In the third case, refusals at 60999 are still left out and the one at
// 61000 opens a new window, 60000 ms after the window that was opened at 1000.
const RefusalCase kCases[] = {
    {"repeats of one origin give one line and the next line counts them",
     {{"http://a.example", 0, "refused origin: http://a.example"},
      {"http://a.example", 1, ""},
      {"http://a.example", 2, ""},
      {"http://b.example", 3, "refused origin: http://b.example (2 refusals not logged)"},
      {"http://a.example", 4, ""},
      {"http://c.example", 5, "refused origin: http://c.example (1 refusal not logged)"}}},
    {"an origin is told apart by its whole text",
     {{"http://127.0.0.1", 0, "refused origin: http://127.0.0.1"},
      {"http://127.0.0.1:8000", 0, "refused origin: http://127.0.0.1:8000"},
      {"null", 0, "refused origin: null"}}},
    {"past the budget new origins wait for the next window",
     Joined(FillWindow(1000),
            {{"http://late.example", 1001, ""},
             {"http://later.example", 60999, ""},
             {"http://later.example", 61000,
              "refused origin: http://later.example (2 refusals not logged)"},
             {"http://late.example", 61001, "refused origin: http://late.example"}})},
    {"a remembered origin stays left out in later windows",
     Joined(FillWindow(0), {{Origin(0), 60000, ""},
                            {"http://new.example", 120000,
                             "refused origin: http://new.example (1 refusal not logged)"}})},
};

// The case's name in test output, in place of its bytes.
void PrintTo(const RefusalCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RefusedOriginLogTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOriginLogTest, WritesTheLinesOfTheCase)
{
    RefusedOriginLog log;
    for (const Refusal& refusal : GetParam().refusals) {
        // value_or turns a refusal that gets no line into the empty text the case expects for it.
        // The origin and time in the failure message name the step that failed.
        const std::optional<std::string> line = log.LineFor(refusal.origin, refusal.at);
        EXPECT_EQ(line.value_or(""), refusal.line) << refusal.origin << " at " << refusal.at;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOriginLogTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             // Spaces become underscores because gtest accepts only letters,
                             // digits and underscores in test names, and the case names hold
                             // nothing else once spaces are swapped.
                             std::string name = info.param.name;
                             for (char& character : name) {
                                 if (character == ' ')
                                     character = '_';
                             }
                             return name;
                         });

TEST(RefusedOriginLog, PastItsBoundTheOldestRememberedOriginIsLoggedAgain)
{
    RefusedOriginLog log;
    ULONGLONG now = 0;
    // The loop runs one index past kRememberedRefusedOrigins, so one more origin than the bound is
    // added. Because index 0 already advances now, each group of kRefusedOriginLinesPerWindow
    // origins starts in a fresh window and the budget never withholds a line.
    for (int index = 0; index <= static_cast<int>(kRememberedRefusedOrigins); ++index) {
        if (index % kRefusedOriginLinesPerWindow == 0)
            now += kRefusedOriginWindowMs;
        ASSERT_TRUE(log.LineFor(Origin(index), now)) << index;
    }
    // Origin(0) is the oldest origin and has been pushed out of memory, so it is logged again as a
    // first refusal, with no count attached.
    EXPECT_EQ(log.LineFor(Origin(0), now).value_or(""), "refused origin: " + Origin(0));
    // The origin added last is still remembered, so it gets no line.
    EXPECT_FALSE(log.LineFor(Origin(kRememberedRefusedOrigins), now));
}

} // namespace
