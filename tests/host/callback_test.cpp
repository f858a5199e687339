/*
 * Checks the Callback holder with a bool result and a void* argument. A holder starts empty and
 * throws CallbackException on Invoke. SetFunction or SetMemberFunction gives it one target, and a
 * later Set of either kind replaces the earlier one. The free functions report their argument
 * through g_lastArgument; tests reset it before invoking, so a match proves that this call wrote
 * it.
 */
#include "host/callback.h"

#include <gtest/gtest.h>

namespace {

// First and Second both write here, so each test clears it before the call it checks.
void* g_lastArgument = nullptr;

bool First(void* argument)
{
    g_lastArgument = argument;
    return true;
}

bool Second(void* argument)
{
    g_lastArgument = argument;
    return false;
}

class Listener {
public:
    bool OnMessage(void* argument)
    {
        received = argument;
        return answer;
    }
    // received stays null until OnMessage runs. answer is what OnMessage returns; tests set it to
    // false, so a false result shows the method was reached.
    void* received = nullptr;
    bool answer = true;
};

using HostCallback = Callback<bool, void*>;

} // namespace

TEST(CallbackTest, InvokingAHolderWithoutATargetThrowsCallbackException)
{
    HostCallback holder;
    EXPECT_FALSE(holder.IsSet());
    EXPECT_THROW(holder.Invoke(nullptr), CallbackException);
}

struct FunctionCase {
    const char* name;
    bool (*function)(void*);
    bool result;
};

void PrintTo(const FunctionCase& c, std::ostream* out) { *out << c.name; }

class CallbackFunctionTest : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(CallbackFunctionTest, AFunctionTargetGetsTheArgumentAndGivesItsResult)
{
    HostCallback holder;
    // SetFunction hands back the target object, and invoking that object directly must give the
    // same result as invoking through the holder.
    CallbackObject<bool, void*>* target = holder.SetFunction(GetParam().function);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(holder.IsSet());
    int value = 0;
    g_lastArgument = nullptr;
    EXPECT_EQ(holder.Invoke(&value), GetParam().result);
    EXPECT_EQ(g_lastArgument, &value);
    EXPECT_EQ(target->Invoke(nullptr), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallbackFunctionTest,
                         ::testing::Values(FunctionCase{"ReturnsTrue", First, true},
                                           FunctionCase{"ReturnsFalse", Second, false}),
                         [](const ::testing::TestParamInfo<FunctionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CallbackTest, SettingAFunctionAgainReplacesTheFirstTarget)
{
    HostCallback holder;
    holder.SetFunction(First);
    CallbackObject<bool, void*>* second = holder.SetFunction(Second);
    int value = 0;
    g_lastArgument = nullptr;
    EXPECT_FALSE(holder.Invoke(&value));
    EXPECT_EQ(g_lastArgument, &value);
    EXPECT_FALSE(second->Invoke(nullptr));
}

TEST(CallbackTest, AMemberFunctionTargetCallsTheMethodOnItsObject)
{
    Listener listener;
    listener.answer = false;
    HostCallback holder;
    holder.SetMemberFunction(&listener, &Listener::OnMessage);
    int value = 0;
    EXPECT_FALSE(holder.Invoke(&value));
    EXPECT_EQ(listener.received, &value);
}

TEST(CallbackTest, AMemberFunctionTargetWithoutAnObjectThrowsCallbackException)
{
    HostCallback holder;
    // The holder counts as set even with a null object; the failure only shows at Invoke.
    holder.SetMemberFunction(static_cast<Listener*>(nullptr), &Listener::OnMessage);
    EXPECT_TRUE(holder.IsSet());
    EXPECT_THROW(holder.Invoke(nullptr), CallbackException);
}

TEST(CallbackTest, AFunctionTargetReplacesAMemberFunctionTarget)
{
    Listener listener;
    HostCallback holder;
    holder.SetMemberFunction(&listener, &Listener::OnMessage);
    holder.SetFunction(First);
    int value = 0;
    EXPECT_TRUE(holder.Invoke(&value));
    // Still null: once replaced, the member target is no longer called.
    EXPECT_EQ(listener.received, nullptr);
    EXPECT_EQ(g_lastArgument, &value);
}
