// The plug-in's description, looked up by MIME type in its MIME description.
#include "plugin/plugin_identity.h"

#include <gtest/gtest.h>

namespace {

struct DescriptionCase {
    const char* mimeType;
    const char* description;
};

class PluginDescriptionTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(PluginDescriptionTest, OnlyThePluginsTypeHasItsDescription)
{
    // Only an exact match of the whole type gives the description. A shorter type, a longer type
    // or an empty string gives the fallback text.
    EXPECT_EQ(GetPluginDescription(GetParam().mimeType), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PluginDescriptionTest,
    testing::Values(DescriptionCase{"application/x-sonvikcaptureTURAVEK", "TuraVekCapture for Browser"},
                    DescriptionCase{"application/x-other", "Unknown Description"},
                    DescriptionCase{"application/x-sonvikcapture", "Unknown Description"},
                    DescriptionCase{"application/x-sonvikcaptureTURAVEKx", "Unknown Description"},
                    DescriptionCase{"", "Unknown Description"}));

TEST(PluginIdentity, MimeDescriptionHasTheTypeAnEmptyExtensionListAndTheDescription)
{
    // The type and the description are separated by two colons, with an empty extension list
    // between them, and the string ends with a semicolon.
    EXPECT_STREQ(kPluginMimeDescription, "application/x-sonvikcaptureTURAVEK::TuraVekCapture for Browser;");
    EXPECT_STREQ(kPluginName, "TuraVekCapture_x86_64");
}

} // namespace
