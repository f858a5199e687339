// The installation's allowed domains: the web domains whose pages may use the system, key
// "alloweddomains" of the settings file, separated by commas. The host applies them to the
// WebSocket handshake, the plug-in's registration writes them for the ActiveX control.
#pragma once

#include <string>
#include <vector>

// The listed entries in their order, blanks around each removed and empty ones dropped; none
// when the file or the key is missing.
std::vector<std::wstring> ReadAllowedDomains(const std::wstring& settingsPath);

// True when origin (an Origin header: scheme "://" host, then ":" port or nothing) is an http
// or https origin whose host an entry names. An entry names the same host (ASCII letters in
// either case, any port); "*.example.com" names example.com and every name under it; "*" names
// every web origin. "null", other schemes and malformed origins match nothing.
bool IsAllowedOrigin(const std::string& origin, const std::vector<std::wstring>& allowedDomains);
