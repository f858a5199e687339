// Times the HTML conversion on crafted fragments of growing length and prints, for each doubling
// of the length, how much the time grew: about 2 means the work grows with the length, about 4
// with its square.
#include "common/html_to_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr size_t FIRST_REPEATS = 25000;
constexpr int DOUBLINGS = 5;
constexpr int ROUNDS = 3;

using Clock = std::chrono::steady_clock;

std::wstring Repeat(const wchar_t* piece, size_t count)
{
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The best of a few runs, in milliseconds.
double ConversionMilliseconds(const std::wstring& html)
{
    double best = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        std::wstring out;
        const auto start = Clock::now();
        HtmlToText(html.c_str(), out);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = round == 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

void Measure(const char* name, std::wstring (*make)(size_t repeats))
{
    std::printf("%s\n", name);
    double previous = 0;
    for (int doubling = 0; doubling < DOUBLINGS; ++doubling) {
        const size_t repeats = FIRST_REPEATS << doubling;
        const double milliseconds = ConversionMilliseconds(make(repeats));
        std::printf("  %8zu repeats %10.2f ms", repeats, milliseconds);
        if (previous > 0)
            std::printf("  x%.1f", milliseconds / previous);
        std::printf("\n");
        previous = milliseconds;
    }
}

} // namespace

int main()
{
    std::printf("html_to_text_bench: best of %d runs\n", ROUNDS);
    Measure("img tags without any source", [](size_t repeats) { return Repeat(L"<img>", repeats); });
    Measure("img tags before one source",
            [](size_t repeats) { return Repeat(L"<img>", repeats) + L"<img src=\"a\">"; });
    Measure("entities", [](size_t repeats) { return Repeat(L"&amp;", repeats); });
    return 0;
}
