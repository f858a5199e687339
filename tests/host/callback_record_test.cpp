#include "host/callback_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// g_version is process-wide: each test leaves it as it found it.
class CallBackStruTest : public ::testing::Test {
protected:
    void TearDown() override { g_version = savedVersion; }
    std::string savedVersion = g_version;
};

TEST_F(CallBackStruTest, RegistersTheElevenKeysInDeclaredOrder)
{
    CallBackStru result;
    const std::vector<std::string> keys = {"Result", "Type", "x", "y", "Width", "Height",
                                           "Info", "command", "Content", "LocalPath", "Ver"};
    const std::vector<int> types = {JSON_TYPE_INT, JSON_TYPE_INT, JSON_TYPE_INT, JSON_TYPE_INT,
                                    JSON_TYPE_INT, JSON_TYPE_INT, JSON_TYPE_STRING, JSON_TYPE_STRING,
                                    JSON_TYPE_STRING, JSON_TYPE_STRING, JSON_TYPE_STRING};
    const std::vector<void*> addresses = {&result.Result, &result.Type, &result.x, &result.y,
                                          &result.Width, &result.Height, &result.Info, &result.command,
                                          &result.Content, &result.LocalPath, &result.Ver};
    EXPECT_EQ(result.keys, keys);
    EXPECT_EQ(result.types, types);
    EXPECT_EQ(result.addresses, addresses);
    EXPECT_EQ(result.elementTypes, std::vector<int>(keys.size(), JSON_TYPE_INT));
}

TEST_F(CallBackStruTest, FreshRecordIsZerosAndEmptyTextsWithTheConfiguredVersion)
{
    g_version = "";
    EXPECT_EQ(CallBackStru().ToJsonText(),
              "{\"Content\":\"\",\"Height\":0,\"Info\":\"\",\"LocalPath\":\"\",\"Result\":0,\"Type\":0,"
              "\"Ver\":\"\",\"Width\":0,\"command\":\"\",\"x\":0,\"y\":0}\n");
}

TEST_F(CallBackStruTest, VerIsACopyOfTheVersionAtConstruction)
{
    g_version = "2.1.0";
    CallBackStru result;
    g_version = "3.0";
    EXPECT_EQ(result.Ver, "2.1.0");
    EXPECT_EQ(CallBackStru().Ver, "3.0");
}

TEST_F(CallBackStruTest, WritesMembersInByteOrderOfTheirNames)
{
    g_version = "1.0";
    CallBackStru result;
    result.Result = -1;
    result.Type = 4;
    result.x = 1;
    result.y = 2;
    result.Width = 3;
    result.Height = 5;
    result.Info = "wronginput";
    result.command = "CaptureCommand";
    result.Content = "iVBORw0KGgo=";
    result.LocalPath = "C:\\users\\a\xe9.png";
    EXPECT_EQ(result.ToJsonText(),
              "{\"Content\":\"iVBORw0KGgo=\",\"Height\":5,\"Info\":\"wronginput\","
              "\"LocalPath\":\"C:\\\\users\\\\a\xe9.png\",\"Result\":-1,\"Type\":4,\"Ver\":\"1.0\","
              "\"Width\":3,\"command\":\"CaptureCommand\",\"x\":1,\"y\":2}\n");
}

} // namespace
