// The result record the host sends back as JSON.
#pragma once

#include "host/json_object.h"

#include <string>

// The configured version (ANSI code page): empty until start-up has read the configuration, and
// empty for good in native-messaging mode. Every new result record takes a copy.
extern std::string g_version;

// What a page receives over WebSocket before a record's text.
constexpr char kResultPrefix[] = "1";

struct CallBackStru : CJsonObjectBase {
    int Result = 0;
    int Type = 0;
    int x = 0;
    int y = 0;
    int Width = 0;
    int Height = 0;
    std::string Info;
    std::string command;
    // UTF-8, where the record's other texts are ANSI: a page's echoed text, or base64 text.
    std::string Content;
    std::string LocalPath;
    std::string Ver = g_version;

    CallBackStru();
    void RegisterProperties() override;
};

// `prefix`, then the record's JSON in UTF-8, in one allocation: what a page receives.
std::string RecordText(CallBackStru& record, const char* prefix);
