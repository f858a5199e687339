#include "host/refused_origin_log.h"

#include "host/host_log.h"

#include <algorithm>
#include <mutex>

std::optional<std::string> RefusedOriginLog::LineFor(const std::string& origin, ULONGLONG now)
{
    if (!windowStart || now - *windowStart >= kRefusedOriginWindowMs) {
        windowStart = now;
        linesInWindow = 0;
    }
    if (IsRemembered(origin) || linesInWindow == kRefusedOriginLinesPerWindow) {
        ++leftOut;
        return std::nullopt;
    }
    std::string line = "refused origin: " + origin;
    if (leftOut > 0)
        line += " (" + std::to_string(leftOut) + (leftOut == 1 ? " refusal" : " refusals") +
                " not logged)";
    leftOut = 0;
    ++linesInWindow;
    Remember(origin);
    return line;
}

bool RefusedOriginLog::IsRemembered(const std::string& origin) const
{
    return std::find(rememberedOrigins.begin(), rememberedOrigins.end(), origin) !=
           rememberedOrigins.end();
}

void RefusedOriginLog::Remember(const std::string& origin)
{
    if (rememberedOrigins.size() == kRememberedRefusedOrigins)
        rememberedOrigins.pop_front();
    rememberedOrigins.push_back(origin);
}

void LogRefusedOrigin(const std::string& origin)
{
    static std::mutex guard;
    static RefusedOriginLog log;
    std::optional<std::string> line;
    {
        // Both listeners refuse handshakes.
        const std::lock_guard<std::mutex> hold(guard);
        line = log.LineFor(origin, GetTickCount64());
    }
    if (line)
        WriteLog(*line);
}
