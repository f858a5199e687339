/*
 * Checks CaptureParam, the command record read from JSON: its default values, the keys, value
 * types and field addresses it registers, and how FromJsonText fills the fields. The
 * CommandReading cases show that reading follows the registration order. A key missing from a text
 * that parses sets its field to zero. A key whose value is refused stops the reading there, so
 * fields registered before it are already written and later ones keep their values.
 */
#include "host/capture_param.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(CaptureParam, ConstructorSetsZerosEmptyTextsAndMosaicTypeOne)
{
    const CaptureParam param;
    // Every int field starts at zero; MosaicType, checked below, is the one exception at 1.
    for (int value : {param.CmdType, param.IsGBK, param.Pensize, param.DrawType, param.Transparent,
                      param.HideCurrentWindow, param.AutoCaptureFlag, param.x, param.y, param.Width,
                      param.Height, param.ListenPort, param.IsSSL})
        EXPECT_EQ(value, 0);
    // The two colours are 64-bit unsigned, so they are compared with unsigned literals.
    EXPECT_EQ(param.TrackColor, 0u);
    EXPECT_EQ(param.EditBorderColor, 0u);
    EXPECT_EQ(param.MosaicType, 1);
    for (const std::string* text : {&param.AuthKey, &param.SetSaveName, &param.SetMagnifierLogoText,
                                    &param.SetWatermarkPictureTypeEx, &param.SetWatermarkPicturePath,
                                    &param.SetWatermarkTextTypeEx, &param.SetWatermarkTextValue,
                                    &param.SetToolbarText, &param.MoreInfo, &param.DefaultPath})
        EXPECT_TRUE(text->empty());
}

TEST(CaptureParam, RegistersEveryKeyInOrderWithMosaicTypeAfterHeight)
{
    CaptureParam param;
    struct Binding {
        const char* key;
        int type;
        const void* address;
    };
    // Twenty-six bindings: the two colours are registered as 64-bit unsigned, the texts as strings
    // and the rest as ints.
    const std::vector<Binding> expected = {
        {"CmdType", JSON_TYPE_INT, &param.CmdType},
        {"IsGBK", JSON_TYPE_INT, &param.IsGBK},
        {"AuthKey", JSON_TYPE_STRING, &param.AuthKey},
        {"Pensize", JSON_TYPE_INT, &param.Pensize},
        {"DrawType", JSON_TYPE_INT, &param.DrawType},
        {"TrackColor", JSON_TYPE_UINT64, &param.TrackColor},
        {"EditBorderColor", JSON_TYPE_UINT64, &param.EditBorderColor},
        {"Transparent", JSON_TYPE_INT, &param.Transparent},
        {"SetSaveName", JSON_TYPE_STRING, &param.SetSaveName},
        {"SetMagnifierLogoText", JSON_TYPE_STRING, &param.SetMagnifierLogoText},
        {"SetWatermarkPictureTypeEx", JSON_TYPE_STRING, &param.SetWatermarkPictureTypeEx},
        {"SetWatermarkPicturePath", JSON_TYPE_STRING, &param.SetWatermarkPicturePath},
        {"SetWatermarkTextTypeEx", JSON_TYPE_STRING, &param.SetWatermarkTextTypeEx},
        {"SetWatermarkTextValue", JSON_TYPE_STRING, &param.SetWatermarkTextValue},
        {"SetToolbarText", JSON_TYPE_STRING, &param.SetToolbarText},
        {"MoreInfo", JSON_TYPE_STRING, &param.MoreInfo},
        {"DefaultPath", JSON_TYPE_STRING, &param.DefaultPath},
        {"HideCurrentWindow", JSON_TYPE_INT, &param.HideCurrentWindow},
        {"AutoCaptureFlag", JSON_TYPE_INT, &param.AutoCaptureFlag},
        {"x", JSON_TYPE_INT, &param.x},
        {"y", JSON_TYPE_INT, &param.y},
        {"Width", JSON_TYPE_INT, &param.Width},
        {"Height", JSON_TYPE_INT, &param.Height},
        {"MosaicType", JSON_TYPE_INT, &param.MosaicType},
        {"ListenPort", JSON_TYPE_INT, &param.ListenPort},
        {"IsSSL", JSON_TYPE_INT, &param.IsSSL},
    };
    // Sizes are asserted first, so the loop below never indexes past the end of a shorter list.
    ASSERT_EQ(param.keys.size(), expected.size());
    ASSERT_EQ(param.addresses.size(), expected.size());
    ASSERT_EQ(param.types.size(), expected.size());
    ASSERT_EQ(param.elementTypes.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        // The index in the message tells which position is wrong when a key is missing or out of
        // order.
        EXPECT_EQ(param.keys[index], expected[index].key) << index;
        EXPECT_EQ(param.types[index], expected[index].type) << expected[index].key;
        EXPECT_EQ(param.addresses[index], expected[index].address) << expected[index].key;
        // Every key carries JSON_TYPE_INT as its element type, whatever its own type.
        EXPECT_EQ(param.elementTypes[index], JSON_TYPE_INT) << expected[index].key;
    }
}

TEST(CaptureParam, ReadsEveryFieldOfACommand)
{
    CaptureParam param;
    // Each value differs from its default, so a field that was not read would show.
    ASSERT_TRUE(param.FromJsonText(
        R"({"CmdType":2,"IsGBK":1,"AuthKey":"key","Pensize":3,"DrawType":4,"TrackColor":255,
            "EditBorderColor":65280,"Transparent":50,"SetSaveName":"save","SetMagnifierLogoText":"logo",
            "SetWatermarkPictureTypeEx":"pt","SetWatermarkPicturePath":"iVBO","SetWatermarkTextTypeEx":"tt",
            "SetWatermarkTextValue":"tv","SetToolbarText":"bar","MoreInfo":"more","MosaicType":2,
            "DefaultPath":"a.jpg","HideCurrentWindow":1,"AutoCaptureFlag":14,"x":10,"y":20,"Width":300,
            "Height":200,"ListenPort":9000,"IsSSL":1})"));
    EXPECT_EQ(param.CmdType, 2);
    EXPECT_EQ(param.IsGBK, 1);
    EXPECT_EQ(param.AuthKey, "key");
    EXPECT_EQ(param.Pensize, 3);
    EXPECT_EQ(param.DrawType, 4);
    EXPECT_EQ(param.TrackColor, 255u);
    EXPECT_EQ(param.EditBorderColor, 65280u);
    EXPECT_EQ(param.Transparent, 50);
    EXPECT_EQ(param.SetSaveName, "save");
    EXPECT_EQ(param.SetMagnifierLogoText, "logo");
    EXPECT_EQ(param.SetWatermarkPictureTypeEx, "pt");
    EXPECT_EQ(param.SetWatermarkPicturePath, "iVBO");
    EXPECT_EQ(param.SetWatermarkTextTypeEx, "tt");
    EXPECT_EQ(param.SetWatermarkTextValue, "tv");
    EXPECT_EQ(param.SetToolbarText, "bar");
    EXPECT_EQ(param.MoreInfo, "more");
    EXPECT_EQ(param.MosaicType, 2);
    EXPECT_EQ(param.DefaultPath, "a.jpg");
    EXPECT_EQ(param.HideCurrentWindow, 1);
    EXPECT_EQ(param.AutoCaptureFlag, 14);
    EXPECT_EQ(param.x, 10);
    EXPECT_EQ(param.y, 20);
    EXPECT_EQ(param.Width, 300);
    EXPECT_EQ(param.Height, 200);
    EXPECT_EQ(param.ListenPort, 9000);
    EXPECT_EQ(param.IsSSL, 1);
}

struct CommandCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
    bool parses;
    int cmdType;
    int pensize;
    int mosaicType;
    // 64-bit, so the full 32-bit all-ones value fits as the expected colour.
    uint64_t trackColor;
};

class CommandReading : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandReading, ReadsTheCommandKeys)
{
    const CommandCase& row = GetParam();
    CaptureParam param;
    // Presets of 5 show which fields a reading overwrites and which it leaves alone.
    param.CmdType = 5;
    param.Pensize = 5;
    param.TrackColor = 5;
    // Worked example, NegativeTrackColorIsRefused: CmdType becomes 1 and the absent Pensize drops
    // from 5 to 0. TrackColor -1 is then refused, so TrackColor keeps its 5 and MosaicType,
    // registered later, keeps its default 1. A text that does not parse at all leaves all four as
    // they were.
    EXPECT_EQ(param.FromJsonText(row.text), row.parses);
    EXPECT_EQ(param.CmdType, row.cmdType);
    EXPECT_EQ(param.Pensize, row.pensize);
    // In WithoutMosaicTypeItIsZero, MosaicType reads back 0 although the constructor set 1: a
    // successful parse zeroes a key the text lacks.
    EXPECT_EQ(param.MosaicType, row.mosaicType);
    EXPECT_EQ(param.TrackColor, row.trackColor);
}

INSTANTIATE_TEST_SUITE_P(
    CaptureParam, CommandReading,
    ::testing::Values(
        CommandCase{"WithoutMosaicTypeItIsZero", R"({"CmdType":1,"Pensize":2})", true, 1, 2, 0, 0},
        CommandCase{"WithoutCmdTypeItIsZero", R"({"Pensize":2,"MosaicType":2})", true, 0, 2, 2, 0},
        CommandCase{"KeyInOtherLetterCaseIsNotRead", R"({"pensize":3,"PenSize":4})", true, 0, 0, 0, 0},
        CommandCase{"TrackColorWithEveryLowBitSetIsReadWhole", R"({"TrackColor":4294967295})", true, 0, 0, 0,
                    4294967295u},
        CommandCase{"NegativeTrackColorIsRefused", R"({"CmdType":1,"TrackColor":-1})", false, 1, 0, 1, 5},
        CommandCase{"CommandThatDoesNotParseChangesNothing", R"({"CmdType":1)", false, 5, 5, 1, 5}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST(CaptureParam, TrackColorReachesTheEngineAsAllBitsSet)
{
    CaptureParam param;
    ASSERT_TRUE(param.FromJsonText(R"({"TrackColor":4294967295})"));
    // 4294967295 is 2^32 - 1, so narrowing the 64-bit field to 32 bits keeps every bit set.
    EXPECT_EQ(static_cast<uint32_t>(param.TrackColor), 0xFFFFFFFFu);
}

} // namespace
