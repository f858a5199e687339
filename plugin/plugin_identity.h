// How browsers know the plug-in: its one MIME type, its name and its description.
#pragma once

constexpr const char kPluginMimeType[] = "application/x-sonvikcaptureTURAVEK";
constexpr const char kPluginName[] = "TuraVekCapture_x86_64";
constexpr const char kPluginDescription[] = "TuraVekCapture for Browser";
