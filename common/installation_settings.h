// The installation's settings file, beside the program or the plug-in library, and its one
// section.
#pragma once

constexpr wchar_t kSettingsFileName[] = L"serverset.ini";
constexpr wchar_t kSettingsSection[] = L"set";
