/*
 * Checks IsAllowedOrigin against a table of origins and allowed-domain lists, one parameterised
 * case per row, each named after its row. The rows accept ports, and hosts, schemes and entries in
 * any case. They cover "*." entries and the bare "*". They refuse null and empty origins, non-http
 * schemes, paths, user info, empty or non-decimal ports, entries that carry a port, unclosed
 * brackets and non-ASCII entries.
 */
#include "common/allowed_domains.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One row: a name for the test output, the origin text, the list passed as allowed domains, and
// the expected answer.
struct OriginCase {
    const char* name;
    std::string origin;
    std::vector<std::wstring> allowedDomains;
    bool allowed;
};

// gtest finds this PrintTo by argument lookup and prints only the row's name when a case fails,
// instead of the struct's raw bytes.
void PrintTo(const OriginCase& testCase, std::ostream* out) { *out << testCase.name; }

class AllowedOriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(AllowedOriginTest, AnOriginIsAllowedOnlyWhenAnEntryNamesItsWebHost)
{
    EXPECT_EQ(IsAllowedOrigin(GetParam().origin, GetParam().allowedDomains), GetParam().allowed);
}

// Shared lists: an address, a plain host name and a wildcard entry.
const std::vector<std::wstring> kLocal{L"127.0.0.1"};
const std::vector<std::wstring> kSite{L"pages.example"};
// "*." names the domain itself and every name below it, but not names that merely end or begin
// with its text, as the Wildcard rows show.
const std::vector<std::wstring> kUnder{L"*.example.com"};

// The lambda names each instance after its row, so row names must stay unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Origins, AllowedOriginTest, testing::Values(
    OriginCase{"SameHostWithPort", "http://127.0.0.1:8080", kLocal, true},
    OriginCase{"SameHostWithoutPort", "http://127.0.0.1", kLocal, true},
    OriginCase{"Https", "https://pages.example:8443", kSite, true},
    OriginCase{"HostInOtherCase", "http://Pages.EXAMPLE", kSite, true},
    OriginCase{"EntryInOtherCase", "http://pages.example", {L"PAGES.Example"}, true},
    OriginCase{"SchemeInOtherCase", "HTTPS://pages.example", kSite, true},
    OriginCase{"AnyEntryOfTheList", "http://b.example", {L"a.example", L"b.example"}, true},
    OriginCase{"OtherHost", "http://127.0.0.2:8080", kLocal, false},
    OriginCase{"EntryAsSuffixIsNoMatch", "http://evilpages.example", kSite, false},
    OriginCase{"NameUnderAPlainEntryIsNoMatch", "http://a.pages.example", kSite, false},
    OriginCase{"EntryFollowedByMoreIsNoMatch", "http://pages.example.evil", kSite, false},
    OriginCase{"WildcardNamesTheDomainItself", "https://example.com", kUnder, true},
    OriginCase{"WildcardNamesANameUnderIt", "https://www.example.com:444", kUnder, true},
    OriginCase{"WildcardNamesNamesDeeperUnderIt", "http://a.b.example.com", kUnder, true},
    OriginCase{"WildcardIsNoSuffixMatch", "http://badexample.com", kUnder, false},
    OriginCase{"WildcardIsNoPrefixMatch", "http://example.com.evil", kUnder, false},
    OriginCase{"StarNamesEveryWebOrigin", "https://anything.example:1", {L"*"}, true},
    OriginCase{"StarNamesNoNullOrigin", "null", {L"*"}, false},
    OriginCase{"StarNamesNoOtherScheme", "file://", {L"*"}, false},
    OriginCase{"BareStarDotNamesNothing", "http://x.", {L"*."}, false},
    OriginCase{"NullOrigin", "null", kLocal, false},
    OriginCase{"EmptyOrigin", "", kLocal, false},
    OriginCase{"OtherScheme", "chrome-extension://127.0.0.1", kLocal, false},
    OriginCase{"WebSocketScheme", "ws://127.0.0.1", kLocal, false},
    OriginCase{"NoScheme", "127.0.0.1", kLocal, false},
    OriginCase{"EmptyList", "http://127.0.0.1", {}, false},
    OriginCase{"WithPath", "http://127.0.0.1/page", kLocal, false},
    OriginCase{"WithUserInfo", "http://127.0.0.1@evil.example", kLocal, false},
    OriginCase{"UserInfoNamingTheEntry", "http://pages.example@evil.example", kSite, false},
    OriginCase{"EmptyPort", "http://127.0.0.1:", kLocal, false},
    OriginCase{"PortNotDecimal", "http://127.0.0.1:80a", kLocal, false},
    OriginCase{"EntryWithPortNamesNoHost", "http://127.0.0.1:8080", {L"127.0.0.1:8080"}, false},
    OriginCase{"BracketedAddress", "http://[::1]:8080", {L"[::1]"}, true},
    OriginCase{"UnclosedBracket", "http://[::1:8080", {L"[::1"}, false},
    OriginCase{"NonAsciiEntryNamesNothing", "http://p\xc3\xa4ges.example", {L"p\u00e4ges.example"},
               false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
