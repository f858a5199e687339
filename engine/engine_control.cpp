/*
 * Turns a test's control file into an EngineControl. ReadEngineControl takes the file's path from
 * an environment variable, ReadWholeFile loads its bytes, and ParseEngineControl splits them into
 * lines and hands each key and value to ApplySetting. Nothing is cached, so every call reads the
 * file again and a test may change it between calls. An unset variable, an unreadable file, an
 * unknown key or a value that does not parse leaves the matching field at its default.
 */
#include "engine/engine_control.h"

#include "common/text_convert.h"
#include "common/unique_handle.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

constexpr wchar_t kControlVariable[] = L"CAPTURE_ENGINE_CONTROL";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// strtol skips leading whitespace, so " 5" parses, but anything left over fails: "12x" stops with
// end at 'x'. The range check keeps the result inside int where long is wider.
bool ParseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// "x,y,w,h"
bool ParseRect(const std::string& text, EngineControl& control)
{
    // Exactly four fields: a comma must follow each of the first three and none the fourth.
    // "1,2,3,4,5" fails at i == 3, which still finds a comma, and "1,2,3" fails at i == 2, which
    // finds none. The fields are written only after all four parse, so a bad rectangle changes
    // nothing.
    int values[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 3;
        if (last != (comma == std::string::npos))
            return false;
        const size_t end = last ? text.size() : comma;
        if (!ParseInt(text.substr(start, end - start), values[i]))
            return false;
        start = end + 1;
    }
    control.hasReportRect = true;
    control.reportX = values[0];
    control.reportY = values[1];
    control.reportWidth = values[2];
    control.reportHeight = values[3];
    return true;
}

// Keys are case-sensitive and neither key nor value is trimmed, so "save = 1" matches no key. A
// later line with the same key overwrites an earlier one. A bad value is dropped quietly,
// including a negative delay.
void ApplySetting(const std::string& key, const std::string& value, EngineControl& control)
{
    int number = 0;
    if (key == "init_result" && ParseInt(value, number))
        control.initResult = number;
    else if (key == "report_type" && ParseInt(value, number))
        control.reportType = number;
    else if (key == "report_text")
        control.reportText = value;
    else if (key == "report_rect")
        ParseRect(value, control);
    else if (key == "report_from" && (value == "inline" || value == "thread"))
        control.reportFromThread = value == "thread";
    else if (key == "report_delay_ms" && ParseInt(value, number) && number >= 0)
        control.reportDelayMs = number;
    else if (key == "report_after")
        control.reportAfterFile = Utf8ToUnicode(value.c_str());
    else if (key == "save" && (value == "0" || value == "1"))
        control.save = value == "1";
    else if (key == "clipboard_request" && ParseInt(value, number))
        control.clipboardRequest = number;
    else if (key == "crash" && (value == "0" || value == "1"))
        control.crash = value == "1";
    else if (key == "throw" && (value == "0" || value == "1"))
        control.throwException = value == "1";
    else if (key == "report" && (value == "0" || value == "1"))
        control.report = value == "1";
}

// The wide sharing lets a test rewrite or delete the file while it is read. A file that cannot be
// opened yields empty text, which parses to all defaults. Reading stops on end of file, where 0
// bytes come back, or on a read error.
std::string ReadWholeFile(const std::wstring& path)
{
    win::unique_file file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::string();
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read);
    return text;
}

} // namespace

EngineControl ParseEngineControl(const std::string& text)
{
    EngineControl control;
    // The byte-order mark is skipped only at the very start. compare also works when the text is
    // shorter than three bytes.
    size_t start = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Drops the CR of CRLF files; any other whitespace stays in the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first '=', so a value may itself contain '='. Empty lines and lines
        // without '=' are skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            ApplySetting(line.substr(0, equals), line.substr(equals + 1), control);
        start = end + 1;
    }
    return control;
}

EngineControl ReadEngineControl()
{
    const std::wstring path = EnvironmentValue(kControlVariable);
    // An unset or empty variable gives defaults without touching any file.
    return path.empty() ? EngineControl() : ParseEngineControl(ReadWholeFile(path));
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    // Asked with no buffer, the call returns the size needed including the terminator, and 0 when
    // the variable is unset.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::vector<wchar_t> value(size);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // On success the second call returns the length without the terminator. A length of size or
    // more means the value grew between the calls, and empty text comes back.
    if (length == 0 || length >= size)
        return std::wstring();
    return std::wstring(value.data(), length);
}
