// How browsers and COM know the plug-in: its one MIME type, its name and its description, and the
// COM ids of its control, type library and AppID.
#pragma once

#include "plugin/res/resource.h"

#include <windows.h>

#include <string>

constexpr const char kPluginMimeType[] = PLUGIN_MIME_TYPE;
constexpr const char kPluginName[] = PLUGIN_NAME;
// Entries "type:extensions:description", each ended by ';'.
constexpr const char kPluginMimeDescription[] = PLUGIN_MIME_DESCRIPTION;
constexpr const char kUnknownDescription[] = "Unknown Description";

// The description the MIME description gives the type; kUnknownDescription for any other type.
std::string GetPluginDescription(const std::string& mimeType);

namespace guid_text {

constexpr unsigned HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    throw "not a hexadecimal digit";
}

constexpr unsigned long Hex(const char* digits, int count)
{
    unsigned long value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 4 | HexDigit(digits[i]);
    return value;
}

} // namespace guid_text

// A GUID from its registry text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Evaluated at compile
// time, so each id is written once, in resource.h, and a malformed one does not build.
constexpr GUID GuidFromText(const char (&text)[39])
{
    using guid_text::Hex;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        throw "not a GUID in braces";
    GUID guid{Hex(text + 1, 8), static_cast<unsigned short>(Hex(text + 10, 4)),
              static_cast<unsigned short>(Hex(text + 15, 4)), {}};
    guid.Data4[0] = static_cast<unsigned char>(Hex(text + 20, 2));
    guid.Data4[1] = static_cast<unsigned char>(Hex(text + 22, 2));
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<unsigned char>(Hex(text + 25 + 2 * i, 2));
    return guid;
}

constexpr CLSID kControlClassId = GuidFromText(PLUGIN_CONTROL_CLSID);
constexpr IID kControlInterfaceId = GuidFromText(PLUGIN_CONTROL_IID);
constexpr IID kScriptObjectInterfaceId = GuidFromText(PLUGIN_SCRIPT_OBJECT_IID);
constexpr IID kEventSourceInterfaceId = GuidFromText(PLUGIN_EVENT_SOURCE_IID);
constexpr GUID kTypeLibraryId = GuidFromText(PLUGIN_LIBID);
constexpr GUID kAppId = GuidFromText(PLUGIN_APPID);
