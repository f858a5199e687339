// The settings a test gives the stand-in engine through the file that CAPTURE_ENGINE_CONTROL
// names: lines "key=value", read afresh at every call; a missing file means all defaults.
#pragma once

#include <optional>
#include <string>

struct EngineControl {
    int initResult = 0;
    int reportType = 1;
    std::optional<std::string> reportText; // UTF-8; unset: the default text of the result type
    bool hasReportRect = false;
    int reportX = 0;
    int reportY = 0;
    int reportWidth = 0;
    int reportHeight = 0;
    bool reportFromThread = false;
    int reportDelayMs = 0;
    // The report waits until this file exists (Windows path); empty: no wait.
    std::wstring reportAfterFile;
    bool save = true;
    std::optional<int> clipboardRequest;
    bool crash = false;
    bool throwException = false;
    bool report = true;
};

// Parses the file's text; unknown keys and values that do not parse leave the defaults.
EngineControl ParseEngineControl(const std::string& text);

EngineControl ReadEngineControl();

// The value of an environment variable; empty when it is not set.
std::wstring EnvironmentValue(const wchar_t* name);
