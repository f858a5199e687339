// The registry script reader: keys, marks, values, quoting and replacements.
#include "plugin/kit/registrar/registry_script.h"

#include <gtest/gtest.h>

namespace {

// MODULE's value holds a quote and a percent sign, so a test can show that replaced text is not
// parsed again for quoting or escapes.
const FB::RegistryReplacements kReplacements = {{L"MODULE", L"C:\\O'Brien\\lib %1.dll"}, {L"APPID", L"{A}"}};

TEST(RegistryScript, ReadsMarksDefaultAndNamedValues)
{
    // Uses CRLF line ends; covers both marks, a default value given with "=", named values given
    // with "val", and a nested plain key.
    auto roots = FB::ParseRegistryScript(L"HKCR\r\n{\r\n NoRemove CLSID\r\n {\r\n"
                                         L"  ForceRemove {X} = s 'Name'\r\n  {\r\n   val AppID = s '%APPID%'\r\n"
                                         L"   val Count = d '0x10'\r\n   Sub\r\n  }\r\n }\r\n}\r\n",
                                         kReplacements);

    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].root, L"HKCR");
    ASSERT_EQ(roots[0].children.size(), 1u);
    const FB::RegistryKeyNode& clsid = roots[0].children[0];
    EXPECT_EQ(clsid.name, L"CLSID");
    EXPECT_EQ(clsid.mark, FB::RegistryKeyMark::NoRemove);
    ASSERT_EQ(clsid.children.size(), 1u);
    const FB::RegistryKeyNode& key = clsid.children[0];
    EXPECT_EQ(key.name, L"{X}");
    EXPECT_EQ(key.mark, FB::RegistryKeyMark::ForceRemove);
    // The default value comes first, then the named values in script order.
    ASSERT_EQ(key.values.size(), 3u);
    // A default value has an empty name.
    EXPECT_EQ(key.values[0].name, L"");
    EXPECT_EQ(key.values[0].text, L"Name");
    EXPECT_EQ(key.values[1].name, L"AppID");
    EXPECT_EQ(key.values[1].text, L"{A}");
    EXPECT_EQ(key.values[2].type, static_cast<DWORD>(REG_DWORD));
    // The d type accepts hex, so '0x10' gives 16.
    EXPECT_EQ(key.values[2].number, 16u);
    ASSERT_EQ(key.children.size(), 1u);
    EXPECT_EQ(key.children[0].name, L"Sub");
    EXPECT_EQ(key.children[0].mark, FB::RegistryKeyMark::None);
}

struct TextCase {
    const wchar_t* script;
    const wchar_t* value;
};

class RegistryScriptTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(RegistryScriptTextTest, QuotingAndReplacementGiveTheValue)
{
    auto roots = FB::ParseRegistryScript(GetParam().script, kReplacements);

    ASSERT_EQ(roots.size(), 1u);
    ASSERT_EQ(roots[0].children.size(), 1u);
    ASSERT_EQ(roots[0].children[0].values.size(), 1u);
    EXPECT_EQ(roots[0].children[0].values[0].text, GetParam().value);
}

// A doubled quote gives one quote, and %% gives a percent sign; braces and "=" inside quotes stay
// text.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryScriptTextTest,
    testing::Values(TextCase{L"HKLM { K = s 'it''s' }", L"it's"},
                    TextCase{L"HKLM { K = s '100%%' }", L"100%"},
                    TextCase{L"HKLM { K = s '' }", L""},
                    TextCase{L"HKLM { K = s 'a { b } = c' }", L"a { b } = c"},
                    // A replacement value's quote and percent sign stay text.
                    TextCase{L"HKLM { K = s '%MODULE%' }", L"C:\\O'Brien\\lib %1.dll"}));

class RegistryScriptErrorTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(RegistryScriptErrorTest, MalformedScriptsAreRefused)
{
    EXPECT_THROW(FB::ParseRegistryScript(GetParam(), kReplacements), FB::RegistryScriptError);
}

// In order: an unknown root, an unclosed quote, a missing closing brace, an unknown replacement,
// an unknown type letter, a non-number for d, a named value directly under a root, and a percent
// sign that forms neither %% nor a known replacement.
INSTANTIATE_TEST_SUITE_P(Scripts, RegistryScriptErrorTest,
                         testing::Values(L"HKEY_NOWHERE { K }", L"HKLM { K = s 'open }", L"HKLM { K",
                                         L"HKLM { K = s '%UNKNOWN%' }", L"HKLM { K = x 'v' }",
                                         L"HKLM { K = d 'ten' }", L"HKLM { val V = s 'x' }",
                                         L"HKLM { K = s '50% off' }"));

} // namespace
