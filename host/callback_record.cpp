#include "host/callback_record.h"

// Constructed ahead of ordinary globals: process-wide result records in other files copy it while
// they are constructed.
std::string g_version __attribute__((init_priority(1000)));

CallBackStru::CallBackStru() { RegisterProperties(); }

void CallBackStru::RegisterProperties()
{
    SetProperty("Result", JSON_TYPE_INT, &Result, JSON_TYPE_INT);
    SetProperty("Type", JSON_TYPE_INT, &Type, JSON_TYPE_INT);
    SetProperty("x", JSON_TYPE_INT, &x, JSON_TYPE_INT);
    SetProperty("y", JSON_TYPE_INT, &y, JSON_TYPE_INT);
    SetProperty("Width", JSON_TYPE_INT, &Width, JSON_TYPE_INT);
    SetProperty("Height", JSON_TYPE_INT, &Height, JSON_TYPE_INT);
    SetProperty("Info", JSON_TYPE_STRING, &Info, JSON_TYPE_INT);
    SetProperty("command", JSON_TYPE_STRING, &command, JSON_TYPE_INT);
    SetProperty("Content", JSON_TYPE_STRING, &Content, JSON_TYPE_INT);
    SetProperty("LocalPath", JSON_TYPE_STRING, &LocalPath, JSON_TYPE_INT);
    SetProperty("Ver", JSON_TYPE_STRING, &Ver, JSON_TYPE_INT);
    // An echo reply's Content is the page's own text, as received; a result's is base64 text,
    // whose ASCII reads the same as UTF-8 and as ANSI.
    MarkUtf8Text("Content");
}

std::string RecordText(CallBackStru& record, const char* prefix)
{
    std::string text = prefix;
    record.AppendUtf8JsonText(text);
    return text;
}
