// How browsers know the plug-in: its one MIME type, its name and its description.
#pragma once

#include "plugin/res/resource.h"

#include <string>

constexpr const char kPluginMimeType[] = PLUGIN_MIME_TYPE;
constexpr const char kPluginName[] = PLUGIN_NAME;
// Entries "type:extensions:description", each ended by ';'.
constexpr const char kPluginMimeDescription[] = PLUGIN_MIME_DESCRIPTION;
constexpr const char kUnknownDescription[] = "Unknown Description";

// The description the MIME description gives the type; kUnknownDescription for any other type.
std::string GetPluginDescription(const std::string& mimeType);
