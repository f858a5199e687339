// Refused handshakes in the host's log. Any web site can open connections in a loop, and a line
// for each refusal would grow the log without end: the first refusal of each origin is logged,
// at most kRefusedOriginLinesPerWindow lines in each window of kRefusedOriginWindowMs, and the
// next line written counts the refusals left out.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

constexpr unsigned kRefusedOriginLinesPerWindow = 10;
constexpr ULONGLONG kRefusedOriginWindowMs = 60 * 1000;
// Origins whose line was written, the oldest forgotten past this: a header can be long.
constexpr std::size_t kRememberedRefusedOrigins = 256;

class RefusedOriginLog {
public:
    // The line for a refusal of origin at now (milliseconds of a steady clock); none when it is
    // left out. A window opens with the first refusal after the last window ended.
    std::optional<std::string> LineFor(const std::string& origin, ULONGLONG now);

private:
    bool IsRemembered(const std::string& origin) const;
    void Remember(const std::string& origin);

    std::deque<std::string> rememberedOrigins;
    std::optional<ULONGLONG> windowStart;
    unsigned linesInWindow = 0;
    unsigned long long leftOut = 0;
};

// Logs a refused handshake from origin as the host's one RefusedOriginLog allows; any thread.
void LogRefusedOrigin(const std::string& origin);
