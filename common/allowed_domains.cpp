/*
 * Decides whether a web page's origin may use the system, given the allowed-domain entries of the
 * settings file. ReadAllowedDomains splits the comma-separated value into trimmed entries.
 * IsAllowedOrigin reduces the origin to a lower-cased http or https host with WebOriginHost, then
 * converts each entry with AsciiEntry and tests it with EntryNamesHost, stopping at the first
 * match.
 */
#include "common/allowed_domains.h"

#include "common/installation_settings.h"
#include "common/text_convert.h"

#include <windows.h>

namespace {

constexpr wchar_t kAllowedDomainsKey[] = L"alloweddomains";
// Buffer size in UTF-16 units for GetPrivateProfileStringW; the length it returns is never larger,
// so the resize below only shrinks.
constexpr DWORD kAllowedDomainsCapacity = 32767;
constexpr char kEveryWebOrigin[] = "*";
constexpr char kDomainAndBelow[] = "*.";
constexpr char kSchemeEnd[] = "://";
constexpr char kHostNameCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789-._";
constexpr char kBracketedAddressCharacters[] = "0123456789abcdef:.";
constexpr char kDigits[] = "0123456789";

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lower-cased host of an http or https origin; empty for anything else. Browsers write an
// origin as scheme, "://", host (an IPv6 address in brackets) and an optional ":" port.
std::string WebOriginHost(const std::string& origin)
{
    const std::string lower = LowerAscii(origin);
    const size_t schemeEnd = lower.find(kSchemeEnd);
    if (schemeEnd == std::string::npos)
        return {};
    const std::string scheme = lower.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return {};
    // sizeof counts the NUL, so minus one skips exactly the three characters of "://".
    const std::string authority = lower.substr(schemeEnd + sizeof(kSchemeEnd) - 1);

    size_t hostEnd = 0;
    // Example: "[::1]:80" finds ']' at 4, and every character from 1 up to it is allowed, so the
    // host is "[::1]", brackets kept, and the port is ":80".
    if (!authority.empty() && authority[0] == '[') {
        hostEnd = authority.find(']');
        if (hostEnd == std::string::npos ||
            authority.find_first_not_of(kBracketedAddressCharacters, 1) != hostEnd)
            return {};
        ++hostEnd;
    } else {
        // Example: "sub.example.com:8443" stops at ':' (15), giving port ":8443"; "a.com/" leaves
        // port "/", which is rejected, as is a lone ":".
        hostEnd = authority.find_first_not_of(kHostNameCharacters);
        if (hostEnd == std::string::npos)
            hostEnd = authority.size();
    }
    const std::string host = authority.substr(0, hostEnd);
    const std::string port = authority.substr(hostEnd);
    const bool portIsValid = port.empty() || (port.size() > 1 && port[0] == ':' &&
                                              port.find_first_not_of(kDigits, 1) == std::string::npos);
    if (host.empty() || !portIsValid)
        return {};
    return host;
}

// An entry as lower-cased ASCII; empty when it holds anything else, as no origin's host does.
std::string AsciiEntry(const std::wstring& entry)
{
    std::string ascii;
    for (const wchar_t unit : entry) {
        // An empty result matches nothing, since EntryNamesHost refuses an empty entry.
        if (unit > 0x7F)
            return {};
        ascii += static_cast<char>(unit);
    }
    return LowerAscii(ascii);
}

bool EntryNamesHost(const std::string& entry, const std::string& host)
{
    if (entry == kEveryWebOrigin)
        return true;
    // Example: "*.example.com" names "example.com" and "a.example.com" but not "badexample.com",
    // because the dot is part of the suffix; "*." alone names nothing.
    if (entry.compare(0, sizeof(kDomainAndBelow) - 1, kDomainAndBelow) == 0) {
        const std::string domain = entry.substr(sizeof(kDomainAndBelow) - 1);
        return !domain.empty() && (host == domain || EndsWith(host, "." + domain));
    }
    return !entry.empty() && host == entry;
}

} // namespace

std::vector<std::wstring> ReadAllowedDomains(const std::wstring& settingsPath)
{
    std::wstring text(kAllowedDomainsCapacity, L'\0');
    const DWORD length = ::GetPrivateProfileStringW(kSettingsSection, kAllowedDomainsKey, L"",
                                                    text.data(), kAllowedDomainsCapacity,
                                                    settingsPath.c_str());
    // A missing file or key yields the empty default and a length of 0, so there are no entries.
    text.resize(length);
    std::vector<std::wstring> domains;
    // The bound includes text.size(), so the piece after the last comma is read too. Example: "
    // a.com ,, *.b.org" yields "a.com" and "*.b.org".
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos)
            comma = text.size();
        std::wstring domain = text.substr(start, comma - start);
        TrimW(domain);
        // Pieces left empty or all spaces are dropped, so stray commas add nothing.
        if (domain.find_first_not_of(L' ') != std::wstring::npos)
            domains.push_back(domain);
        start = comma + 1;
    }
    return domains;
}

bool IsAllowedOrigin(const std::string& origin, const std::vector<std::wstring>& allowedDomains)
{
    const std::string host = WebOriginHost(origin);
    // Malformed and non-web origins are refused before any entry is looked at.
    if (host.empty())
        return false;
    for (const std::wstring& entry : allowedDomains)
        if (EntryNamesHost(AsciiEntry(entry), host))
            return true;
    return false;
}
