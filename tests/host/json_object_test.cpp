/*
 * Tests the CJsonObjectBase binding. Subclasses register each field with SetProperty, giving a
 * name, a type code, the field's address and an element code. FromJsonText then parses text into
 * the registered fields, while ToJsonText and AppendUtf8JsonText write them out. Table-driven
 * cases pin what each code accepts, refuses, resets or keeps. Other tests show that arrays append,
 * that object-array elements come from CreateElementObject, and how text is escaped, how members
 * are ordered, when null is written, and what the UTF-8 form contains.
 */
#include "host/json_object.h"

#include "common/text_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One field of every scalar code, holding values a parse must visibly replace.
struct ScalarRecord : CJsonObjectBase {
    // Starting values differ from every default, so a test can see whether a parse reset a field
    // or left it alone.
    bool b = true;
    int i = 7;
    unsigned int u = 7;
    std::string s = "old";
    int64_t l = 7;
    uint64_t ul = 7;

    ScalarRecord() { RegisterProperties(); }
    void RegisterProperties() override
    {
        // Scalars pass JSON_TYPE_INT as the element code throughout.
        SetProperty("b", JSON_TYPE_BOOL, &b, JSON_TYPE_INT);
        SetProperty("i", JSON_TYPE_INT, &i, JSON_TYPE_INT);
        SetProperty("u", JSON_TYPE_UINT, &u, JSON_TYPE_INT);
        SetProperty("s", JSON_TYPE_STRING, &s, JSON_TYPE_INT);
        SetProperty("l", JSON_TYPE_INT64, &l, JSON_TYPE_INT);
        SetProperty("ul", JSON_TYPE_UINT64, &ul, JSON_TYPE_INT);
    }
};

struct Scalars {
    bool b;
    int i;
    unsigned int u;
    std::string s;
    int64_t l;
    uint64_t ul;
};

// kUntouched is the state when nothing was read; kReset is the state when every member was missing
// or null.
const Scalars kUntouched{true, 7, 7, "old", 7, 7};
const Scalars kReset{false, 0, 0, "", 0, 0};

void ExpectScalars(const ScalarRecord& record, const Scalars& expected)
{
    EXPECT_EQ(record.b, expected.b);
    EXPECT_EQ(record.i, expected.i);
    EXPECT_EQ(record.u, expected.u);
    EXPECT_EQ(record.s, expected.s);
    EXPECT_EQ(record.l, expected.l);
    EXPECT_EQ(record.ul, expected.ul);
}

struct ScalarReadCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const ScalarReadCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
    bool parses;
    Scalars expected;
};

class ScalarReading : public ::testing::TestWithParam<ScalarReadCase> {};

TEST_P(ScalarReading, SetsEveryScalarFieldFromItsMemberOrItsDefault)
{
    const ScalarReadCase& row = GetParam();
    ScalarRecord record;
    EXPECT_EQ(record.FromJsonText(row.text), row.parses);
    ExpectScalars(record, row.expected);
}

// Fields are read in registration order (b, i, u, s, l, ul), and reading stops at the first
// refused member. Fields before it are already set and fields after it keep their values. For
// example, {"u":-1} resets b and i, then fails on u, leaving u, s, l and ul at 7, 7, "old" and 7.
// Real numbers truncate toward zero. Any non-zero, non-empty value reads as true for a bool.
// Trailing text and comments are accepted.
INSTANTIATE_TEST_SUITE_P(
    JsonObject, ScalarReading,
    ::testing::Values(
        ScalarReadCase{"MissingMembersTakeDefaults", "{}", true, kReset},
        ScalarReadCase{"NullMembersTakeDefaults",
                       R"({"b":null,"i":null,"u":null,"s":null,"l":null,"ul":null})", true, kReset},
        ScalarReadCase{"DocumentOfNullResetsEveryField", "null", true, kReset},
        ScalarReadCase{"MembersOfEveryKind",
                       R"({"b":true,"i":-1,"u":4294967295,"s":"text","l":-9223372036854775808,"ul":18446744073709551615})",
                       true,
                       {true, -1, 4294967295u, "text", std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<uint64_t>::max()}},
        ScalarReadCase{"RealNumbersTruncateTowardZero", R"({"i":2.9,"u":3.7,"l":-2.9,"ul":4.2})", true,
                       {false, 2, 3, "", -2, 4}},
        ScalarReadCase{"BooleansIntoNumbersAndText", R"({"i":true,"u":false,"l":true,"ul":true,"s":true})",
                       true, {false, 1, 0, "true", 1, 1}},
        ScalarReadCase{"FalseIntoText", R"({"s":false})", true, {false, 0, 0, "false", 0, 0}},
        ScalarReadCase{"BoolFromNonZeroNumber", R"({"b":5})", true, {true, 0, 0, "", 0, 0}},
        ScalarReadCase{"BoolFromZero", R"({"b":0})", true, kReset},
        ScalarReadCase{"BoolFromRealNumber", R"({"b":0.5})", true, {true, 0, 0, "", 0, 0}},
        ScalarReadCase{"BoolFromNonEmptyText", R"({"b":"no"})", true, {true, 0, 0, "", 0, 0}},
        ScalarReadCase{"BoolFromEmptyText", R"({"b":""})", true, kReset},
        ScalarReadCase{"BoolFromNonEmptyArray", R"({"b":[0]})", true, {true, 0, 0, "", 0, 0}},
        ScalarReadCase{"KeysAreCaseSensitive", R"({"I":5,"S":"x"})", true, kReset},
        ScalarReadCase{"TrailingCharactersAfterTheObject", R"({"i":3} and more)", true, {false, 3, 0, "", 0, 0}},
        ScalarReadCase{"CommentsAreAccepted", "{/* first */ \"i\":4 // last\n}", true, {false, 4, 0, "", 0, 0}},
        ScalarReadCase{"SyntaxErrorChangesNothing", R"({"i":3,)", false, kUntouched},
        ScalarReadCase{"EmptyTextChangesNothing", "", false, kUntouched},
        ScalarReadCase{"TextForIntIsRefused", R"({"i":"5"})", false, {false, 7, 7, "old", 7, 7}},
        ScalarReadCase{"NegativeForUnsignedIsRefused", R"({"u":-1})", false, {false, 0, 7, "old", 7, 7}},
        ScalarReadCase{"NegativeForUnsigned64IsRefused", R"({"ul":-1})", false, {false, 0, 0, "", 0, 7}},
        ScalarReadCase{"IntOutOfRangeIsRefused", R"({"i":4294967295})", false, {false, 7, 7, "old", 7, 7}},
        ScalarReadCase{"NumberForTextIsRefused", R"({"s":5})", false, {false, 0, 0, "old", 7, 7}},
        ScalarReadCase{"ArrayForTextIsRefused", R"({"s":["x"]})", false, {false, 0, 0, "old", 7, 7}},
        ScalarReadCase{"ObjectForIntIsRefused", R"({"i":{}})", false, {false, 7, 7, "old", 7, 7}},
        ScalarReadCase{"RootArrayIsRefused", "[1,2]", false, kUntouched},
        ScalarReadCase{"RootNumberIsRefused", "5", false, kUntouched}),
    [](const ::testing::TestParamInfo<ScalarReadCase>& info) { return std::string(info.param.name); });

TEST(JsonObject, NullTextIsRefused)
{
    ScalarRecord record;
    // A null pointer is refused without touching any field.
    EXPECT_FALSE(record.FromJsonText(nullptr));
    ExpectScalars(record, kUntouched);
}

// An element of an object array.
struct Element : CJsonObjectBase {
    int n = 0;
    Element() { RegisterProperties(); }
    void RegisterProperties() override { SetProperty("n", JSON_TYPE_INT, &n, JSON_TYPE_INT); }
};

TEST(JsonObject, NestingDeeperThanTheParserAllowsIsRefused)
{
    ScalarRecord record;
    // Five thousand nested brackets go past the parser's depth limit, so the parse fails before
    // any field changes.
    const std::string text = "{\"i\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_FALSE(record.FromJsonText(text.c_str()));
    ExpectScalars(record, kUntouched);
}

// One field of every container the binding reads and writes, a nested object, and the codes it skips.
struct ContainerRecord : CJsonObjectBase {
    std::vector<int> vi;
    std::vector<unsigned int> vu;
    std::vector<std::string> vs;
    std::vector<int64_t> vl;
    std::vector<uint64_t> vul;
    std::vector<CJsonObjectBase*> vo;
    std::list<bool> lb;
    std::list<int> li;
    std::list<unsigned int> lu;
    std::list<std::string> ls;
    std::list<int64_t> ll;
    std::list<uint64_t> lul;
    std::list<CJsonObjectBase*> lo;
    // Registered as a vector of bools, a pair the binding neither reads nor writes as an array.
    std::vector<bool> vb;
    Element child;
    // These start at non-default values so the tests can show that codes 5, 0 and 12 are skipped
    // on read and left out on write.
    int reserved = 5;
    int unknownLow = 6;
    int unknownHigh = 12;
    // When false, CreateElementObject returns nullptr, which lets a test check how an object array
    // is refused.
    bool makesElements = true;

    ContainerRecord() { RegisterProperties(); }
    // The record owns every element in vo and lo, whether a parse created it or a test assigned
    // it.
    ~ContainerRecord() override
    {
        for (CJsonObjectBase* element : vo)
            delete element;
        for (CJsonObjectBase* element : lo)
            delete element;
    }
    void RegisterProperties() override
    {
        SetProperty("vi", JSON_TYPE_VECTOR, &vi, JSON_TYPE_INT);
        SetProperty("vu", JSON_TYPE_VECTOR, &vu, JSON_TYPE_UINT);
        SetProperty("vs", JSON_TYPE_VECTOR, &vs, JSON_TYPE_STRING);
        SetProperty("vl", JSON_TYPE_VECTOR, &vl, JSON_TYPE_INT64);
        SetProperty("vul", JSON_TYPE_VECTOR, &vul, JSON_TYPE_UINT64);
        SetProperty("vo", JSON_TYPE_VECTOR, &vo, JSON_TYPE_OBJECT);
        SetProperty("lb", JSON_TYPE_LIST, &lb, JSON_TYPE_BOOL);
        SetProperty("li", JSON_TYPE_LIST, &li, JSON_TYPE_INT);
        SetProperty("lu", JSON_TYPE_LIST, &lu, JSON_TYPE_UINT);
        SetProperty("ls", JSON_TYPE_LIST, &ls, JSON_TYPE_STRING);
        SetProperty("ll", JSON_TYPE_LIST, &ll, JSON_TYPE_INT64);
        SetProperty("lul", JSON_TYPE_LIST, &lul, JSON_TYPE_UINT64);
        SetProperty("lo", JSON_TYPE_LIST, &lo, JSON_TYPE_OBJECT);
        SetProperty("vb", JSON_TYPE_VECTOR, &vb, JSON_TYPE_BOOL);
        SetProperty("child", JSON_TYPE_OBJECT, &child, JSON_TYPE_INT);
        SetProperty("reserved", 5, &reserved, JSON_TYPE_INT);
        SetProperty("unknownLow", 0, &unknownLow, JSON_TYPE_INT);
        SetProperty("unknownHigh", 12, &unknownHigh, JSON_TYPE_INT);
    }
    // Called for each element of an object array with the member's name; the expectation checks
    // that only vo and lo ask for elements.
    CJsonObjectBase* CreateElementObject(const std::string& name) override
    {
        EXPECT_TRUE(name == "vo" || name == "lo") << name;
        return makesElements ? new Element : nullptr;
    }
};

std::vector<int> ElementValues(const std::vector<CJsonObjectBase*>& elements)
{
    std::vector<int> values;
    for (CJsonObjectBase* element : elements)
        values.push_back(static_cast<Element*>(element)->n);
    return values;
}

TEST(JsonObject, ReadsEveryContainerAndNestedObject)
{
    ContainerRecord record;
    // Mixed values read like scalars: lb's [true,0,"x",""] gives true, false, true, false, ls's
    // false becomes "false", and vi's -2.5 truncates to -2.
    ASSERT_TRUE(record.FromJsonText(R"({"vi":[1,-2.5],"vu":[4294967295],"vs":["a","b"],"vl":[-9223372036854775808],
        "vul":[18446744073709551615],"vo":[{"n":1},{"n":2}],"lb":[true,0,"x",""],"li":[3],"lu":[4],
        "ls":["c",false],"ll":[-5],"lul":[6],"lo":[{"n":7}],"vb":[true],"child":{"n":8},
        "reserved":1,"unknownLow":1,"unknownHigh":1})"));
    EXPECT_EQ(record.vi, (std::vector<int>{1, -2}));
    EXPECT_EQ(record.vu, (std::vector<unsigned int>{4294967295u}));
    EXPECT_EQ(record.vs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(record.vl, (std::vector<int64_t>{std::numeric_limits<int64_t>::min()}));
    EXPECT_EQ(record.vul, (std::vector<uint64_t>{std::numeric_limits<uint64_t>::max()}));
    EXPECT_EQ(ElementValues(record.vo), (std::vector<int>{1, 2}));
    EXPECT_EQ(record.lb, (std::list<bool>{true, false, true, false}));
    EXPECT_EQ(record.li, (std::list<int>{3}));
    EXPECT_EQ(record.lu, (std::list<unsigned int>{4}));
    EXPECT_EQ(record.ls, (std::list<std::string>{"c", "false"}));
    EXPECT_EQ(record.ll, (std::list<int64_t>{-5}));
    EXPECT_EQ(record.lul, (std::list<uint64_t>{6}));
    ASSERT_EQ(record.lo.size(), 1u);
    EXPECT_EQ(static_cast<Element*>(record.lo.front())->n, 7);
    EXPECT_TRUE(record.vb.empty()) << "a vector of bools is never read";
    EXPECT_EQ(record.child.n, 8);
    EXPECT_EQ(record.reserved, 5);
    EXPECT_EQ(record.unknownLow, 6);
    EXPECT_EQ(record.unknownHigh, 12);
}

struct ArrayMemberCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const ArrayMemberCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
    bool parses;
    std::vector<int> expected;
};

class ArrayMemberReading : public ::testing::TestWithParam<ArrayMemberCase> {};

TEST_P(ArrayMemberReading, AppendsArraysAndKeepsTheContainerOtherwise)
{
    const ArrayMemberCase& row = GetParam();
    ContainerRecord record;
    // The existing 9 shows whether a parse appends to the container or replaces it.
    record.vi = {9};
    record.child.n = 4;
    EXPECT_EQ(record.FromJsonText(row.text), row.parses);
    EXPECT_EQ(record.vi, row.expected);
}

// A value that is not an array leaves the container alone and the parse still succeeds. A refused
// element stops the parse after earlier elements were appended, so {"vi":[1,"x"]} leaves {9, 1}.
INSTANTIATE_TEST_SUITE_P(
    JsonObject, ArrayMemberReading,
    ::testing::Values(ArrayMemberCase{"ArrayIsAppendedAfterExistingElements", R"({"vi":[1,2]})", true, {9, 1, 2}},
                      ArrayMemberCase{"MissingArrayKeepsTheContainer", "{}", true, {9}},
                      ArrayMemberCase{"NullArrayKeepsTheContainer", R"({"vi":null})", true, {9}},
                      ArrayMemberCase{"DocumentOfNullKeepsTheContainer", "null", true, {9}},
                      ArrayMemberCase{"ObjectIsNotAnArray", R"({"vi":{"a":1}})", true, {9}},
                      ArrayMemberCase{"NumberIsNotAnArray", R"({"vi":3})", true, {9}},
                      ArrayMemberCase{"TextIsNotAnArray", R"({"vi":"1,2"})", true, {9}},
                      ArrayMemberCase{"EmptyArrayAddsNothing", R"({"vi":[]})", true, {9}},
                      ArrayMemberCase{"RefusedElementFailsTheParse", R"({"vi":[1,"x"]})", false, {9, 1}}),
    [](const ::testing::TestParamInfo<ArrayMemberCase>& info) { return std::string(info.param.name); });

TEST(JsonObject, ArrayThatIsNotAnArrayLeavesTheOtherFieldsRead)
{
    ContainerRecord record;
    // A non-array value for vi does not stop li and child from being read after it.
    ASSERT_TRUE(record.FromJsonText(R"({"vi":{"a":1},"li":[5],"child":{"n":3}})"));
    EXPECT_TRUE(record.vi.empty());
    EXPECT_EQ(record.li, (std::list<int>{5}));
    EXPECT_EQ(record.child.n, 3);
}

TEST(JsonObject, ReadingTheSameArrayTwiceDoublesTheContainer)
{
    ContainerRecord record;
    const char* text = R"({"vi":[1,2],"vo":[{"n":3}]})";
    ASSERT_TRUE(record.FromJsonText(text));
    ASSERT_TRUE(record.FromJsonText(text));
    // A second parse appends again, and vo gets a second element object, so callers must clear
    // containers before reading into them again.
    EXPECT_EQ(record.vi, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(ElementValues(record.vo), (std::vector<int>{3, 3}));
}

struct NestedCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const NestedCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
    bool parses;
    int expectedChild;
};

class NestedObjectReading : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedObjectReading, ReadsThePresentObjectAndKeepsItOtherwise)
{
    const NestedCase& row = GetParam();
    ContainerRecord record;
    record.child.n = 4;
    EXPECT_EQ(record.FromJsonText(row.text), row.parses);
    EXPECT_EQ(record.child.n, row.expectedChild);
}

// A present object is read with its own rules, so {} resets n to 0; a missing or null object keeps
// its value. A non-object value is refused, and a refused member inside the object fails the whole
// parse.
INSTANTIATE_TEST_SUITE_P(
    JsonObject, NestedObjectReading,
    ::testing::Values(NestedCase{"PresentObjectIsRead", R"({"child":{"n":5}})", true, 5},
                      NestedCase{"PresentObjectWithoutTheMemberResetsIt", R"({"child":{}})", true, 0},
                      NestedCase{"MissingObjectIsKept", "{}", true, 4},
                      NestedCase{"NullObjectIsKept", R"({"child":null})", true, 4},
                      NestedCase{"DocumentOfNullKeepsIt", "null", true, 4},
                      NestedCase{"NumberForObjectIsRefused", R"({"child":5})", false, 4},
                      NestedCase{"ArrayForObjectIsRefused", R"({"child":[1]})", false, 4},
                      NestedCase{"RefusedMemberOfTheObjectFailsTheParse", R"({"child":{"n":"x"}})", false, 4}),
    [](const ::testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

TEST(JsonObject, ObjectArrayWithoutElementObjectsIsRefused)
{
    ContainerRecord record;
    record.makesElements = false;
    // With no element object created, the parse fails and nothing is appended.
    EXPECT_FALSE(record.FromJsonText(R"({"vo":[{"n":1}]})"));
    EXPECT_TRUE(record.vo.empty());
}

TEST(JsonObject, ObjectArrayElementThatIsNotAnObjectIsRefusedAndStillOwned)
{
    ContainerRecord record;
    EXPECT_FALSE(record.FromJsonText(R"({"lo":[{"n":1},[2]]})"));
    // The second element gets its object and is appended before it is refused, so lo holds both
    // and the destructor frees them.
    EXPECT_EQ(record.lo.size(), 2u) << "the record frees every element it was given";
}

// A record whose fields and registration order the writing tests choose.
struct WriteRecord : CJsonObjectBase {
    std::vector<std::string> texts;
    std::vector<int> ints;
    std::vector<unsigned int> uints;
    std::vector<bool> bools;
    std::vector<int64_t> int64s;
    std::vector<uint64_t> uint64s;
    std::vector<std::vector<int>> intVectors;
    std::list<bool> boolList;
    std::list<std::string> textList;
    std::vector<CJsonObjectBase*> objects;
    Element element;
    int custom = 0;

    ~WriteRecord() override
    {
        for (CJsonObjectBase* object : objects)
            delete object;
    }
    // Registration is left to each test, which adds members one at a time in the order it needs.
    void RegisterProperties() override {}
    // Reserves first, so the addresses handed to SetProperty stay valid.
    void Reserve()
    {
        // Each vector may hold at most 16 values; a seventeenth push_back could reallocate and
        // move the values whose addresses were already registered.
        texts.reserve(16);
        ints.reserve(16);
        uints.reserve(16);
        int64s.reserve(16);
        uint64s.reserve(16);
        intVectors.reserve(16);
    }
    void AddText(const std::string& key, const std::string& value)
    {
        texts.push_back(value);
        // The address of the stored copy is registered, so the value lives as long as the record
        // does.
        SetProperty(key, JSON_TYPE_STRING, &texts.back(), JSON_TYPE_INT);
    }
    void AddInt(const std::string& key, int value)
    {
        ints.push_back(value);
        SetProperty(key, JSON_TYPE_INT, &ints.back(), JSON_TYPE_INT);
    }
};

// Writes a record holding one text member "t", which gives {"t":"…"} followed by a newline.
std::string TextOf(const std::string& value)
{
    WriteRecord record;
    record.Reserve();
    record.AddText("t", value);
    return record.ToJsonText();
}

struct EscapeCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.name; }
    std::string value;
    std::string expected;
};

class TextWriting : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TextWriting, EscapesOnlyQuoteBackslashAndControlBytes)
{
    EXPECT_EQ(TextOf(GetParam().value), "{\"t\":\"" + GetParam().expected + "\"}\n");
}

INSTANTIATE_TEST_SUITE_P(
    JsonObject, TextWriting,
    ::testing::Values(EscapeCase{"PlainText", "abc def", "abc def"},
                      EscapeCase{"LineFeed", "a\nb", "a\\nb"},
                      EscapeCase{"Escape1B", "a\x1b" "b", "a\\u001Bb"},
                      EscapeCase{"Quote", "a\"b", "a\\\"b"},
                      EscapeCase{"Backslash", "a\\b", "a\\\\b"},
                      EscapeCase{"BackslashBeforeTextU001b", "\\u001b", "\\\\u001b"},
                      EscapeCase{"BackslashBefore1B", "\\\x1b", "\\\\\\u001B"},
                      EscapeCase{"TwoBytesInARow", "\x1f\x0b", "\\u001F\\u000B"},
                      EscapeCase{"ShortEscapes", "\b\f\r\t", "\\b\\f\\r\\t"},
                      EscapeCase{"SlashUnchanged", "a/b</c>", "a/b</c>"},
                      EscapeCase{"AnsiBytesUnchanged", "\xc4\xe3\x80\xff", "\xc4\xe3\x80\xff"},
                      // Bytes that lead a double-byte character on other code pages stand alone here.
                      EscapeCase{"BackslashAfterA95", "\x95\\\x83\\", "\x95\\\\\x83\\\\"},
                      EscapeCase{"EmptyText", "", ""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(JsonObject, WritesEveryControlByteAsItsEscape)
{
    const std::map<int, std::string> shortEscapes = {
        {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};
    for (int byte = 0x01; byte < 0x20; ++byte) {
        char unicodeEscape[8] = {};
        snprintf(unicodeEscape, sizeof unicodeEscape, "\\u%04X", static_cast<unsigned>(byte));
        const auto shortEscape = shortEscapes.find(byte);
        const std::string expected = shortEscape != shortEscapes.end() ? shortEscape->second : unicodeEscape;
        EXPECT_EQ(TextOf(std::string(1, static_cast<char>(byte))), "{\"t\":\"" + expected + "\"}\n")
            << "byte " << byte;
    }
}

TEST(JsonObject, WritesEveryByteFrom80ToFFUnchanged)
{
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        bytes += static_cast<char>(byte);
    EXPECT_EQ(TextOf(bytes), "{\"t\":\"" + bytes + "\"}\n");
}

TEST(JsonObject, WritesMembersInByteOrderOfTheirNames)
{
    WriteRecord record;
    record.Reserve();
    record.AddInt("z", 1);
    record.AddInt("a", 2);
    record.AddInt("_", 3);
    record.AddInt("B", 4);
    record.AddInt("\xe4", 5);
    record.AddInt("A", 6);
    // Names sort by unsigned byte value: 'A' (0x41), 'B', '_' (0x5F), 'a', 'z', then 0xE4 last.
    // Registration order plays no part.
    EXPECT_EQ(record.ToJsonText(), "{\"A\":6,\"B\":4,\"_\":3,\"a\":2,\"z\":1,\"\xe4\":5}\n");
}

TEST(JsonObject, LaterPropertyWithTheSameNameReplacesTheValue)
{
    WriteRecord record;
    record.Reserve();
    record.AddInt("n", 1);
    record.AddInt("n", 2);
    // Registering a name again replaces its address, so only one member with the later value is
    // written.
    EXPECT_EQ(record.ToJsonText(), "{\"n\":2}\n");
}

TEST(JsonObject, WritesScalarsOfEveryCode)
{
    WriteRecord record;
    bool yes = true;
    bool no = false;
    int minusOne = -1;
    unsigned int allBits = 4294967295u;
    int64_t smallest = std::numeric_limits<int64_t>::min();
    uint64_t largest = std::numeric_limits<uint64_t>::max();
    int reserved = 1;
    record.SetProperty("b1", JSON_TYPE_BOOL, &yes, JSON_TYPE_INT);
    record.SetProperty("b2", JSON_TYPE_BOOL, &no, JSON_TYPE_INT);
    record.SetProperty("i", JSON_TYPE_INT, &minusOne, JSON_TYPE_INT);
    record.SetProperty("u", JSON_TYPE_UINT, &allBits, JSON_TYPE_INT);
    record.SetProperty("l", JSON_TYPE_INT64, &smallest, JSON_TYPE_INT);
    record.SetProperty("ul", JSON_TYPE_UINT64, &largest, JSON_TYPE_INT);
    record.SetProperty("r5", 5, &reserved, JSON_TYPE_INT);
    record.SetProperty("r0", 0, &reserved, JSON_TYPE_INT);
    record.SetProperty("r12", 12, &reserved, JSON_TYPE_INT);
    record.SetProperty("c", JSON_TYPE_CUSTOM, &record.custom, JSON_TYPE_INT);
    record.SetProperty("o", JSON_TYPE_OBJECT, &record.element, JSON_TYPE_INT);
    // Codes 5, 0 and 12 are left out. The base custom value is written here as an empty string,
    // and the nested object is written as an object.
    EXPECT_EQ(record.ToJsonText(),
              "{\"b1\":true,\"b2\":false,\"c\":\"\",\"i\":-1,\"l\":-9223372036854775808,\"o\":{\"n\":0},"
              "\"u\":4294967295,\"ul\":18446744073709551615}\n");
}

TEST(JsonObject, WritesContainersAsArraysAndEmptyOnesAsNull)
{
    ContainerRecord record;
    record.vi = {1, -2};
    record.vu = {4294967295u};
    record.vs = {"a", "\xe4"};
    record.vl = {-3};
    record.vul = {18446744073709551615u};
    record.vo = {new Element, new Element};
    static_cast<Element*>(record.vo[1])->n = 9;
    record.lb = {true, false};
    record.ls = {"x"};
    record.lo = {new Element};
    record.vb = {true};
    record.child.n = 2;
    // Empty containers are written as null, the vector of bools as an empty string, and members in
    // name order.
    EXPECT_EQ(record.ToJsonText(),
              "{\"child\":{\"n\":2},\"lb\":[true,false],\"li\":null,\"ll\":null,\"lo\":[{\"n\":0}],"
              "\"ls\":[\"x\"],\"lu\":null,\"lul\":null,\"vb\":\"\",\"vi\":[1,-2],\"vl\":[-3],"
              "\"vo\":[{\"n\":0},{\"n\":9}],\"vs\":[\"a\",\"\xe4\"],\"vu\":[4294967295],"
              "\"vul\":[18446744073709551615]}\n");
}

// A custom member may hold any value: real numbers, empty and nested containers, names to escape.
struct CustomRecord : CJsonObjectBase {
    int placeholder = 0;
    CustomRecord() { RegisterProperties(); }
    void RegisterProperties() override { SetProperty("c", JSON_TYPE_CUSTOM, &placeholder, JSON_TYPE_INT); }
    // The name argument is ignored; every custom member gets this same value.
    Json::Value MakeCustomValue(const std::string&) override
    {
        Json::Value value;
        value["real"] = 2.5;
        value["third"] = 1.0 / 3;
        value["whole"] = 3.0;
        value["emptyObject"] = Json::Value(Json::objectValue);
        value["emptyArray"] = Json::Value(Json::arrayValue);
        value["nested"].append(Json::Value(Json::arrayValue));
        value["nested"].append(Json::Value());
        value["nested"][2]["k"] = "v";
        value["a\"b\n"] = "\x01";
        return value;
    }
};

TEST(JsonObject, WritesAnyValueInTheCompactForm)
{
    CustomRecord record;
    // Reals keep 17 significant digits, as in 0.33333333333333331, and whole reals keep ".0".
    // Empty containers stay [] and {}, and keys are escaped like text.
    EXPECT_EQ(record.ToJsonText(),
              "{\"c\":{\"a\\\"b\\n\":\"\\u0001\",\"emptyArray\":[],\"emptyObject\":{},"
              "\"nested\":[[],null,{\"k\":\"v\"}],\"real\":2.5,\"third\":0.33333333333333331,"
              "\"whole\":3.0}}\n");
}

TEST(JsonObject, RecordWithoutWrittenMembersIsWrittenAsNull)
{
    WriteRecord empty;
    EXPECT_EQ(empty.ToJsonText(), "null\n");
    WriteRecord skippedOnly;
    int reserved = 1;
    skippedOnly.SetProperty("r", 5, &reserved, JSON_TYPE_INT);
    // A record with no members, or with only skipped codes, is written as null.
    EXPECT_EQ(skippedOnly.ToJsonText(), "null\n");
}

TEST(JsonObject, WriteArrayWithoutWriterGivesEmptyText)
{
    ContainerRecord record;
    // A container and element pair without a writer gives an empty string, which is what the
    // vector of bools showed in the container output.
    EXPECT_EQ(record.WriteArray(&record.vb, JSON_TYPE_VECTOR, JSON_TYPE_BOOL), Json::Value(""));
    EXPECT_EQ(record.WriteArray(&record.vi, JSON_TYPE_VECTOR, 5), Json::Value(""));
    EXPECT_EQ(record.WriteArray(&record.li, JSON_TYPE_LIST, 12), Json::Value(""));
}

TEST(JsonObject, ReadArrayWithoutReaderReadsNothing)
{
    ContainerRecord record;
    Json::Value array;
    array.append(true);
    // A pair without a reader reports success and appends nothing.
    EXPECT_TRUE(record.ReadArray("vb", &record.vb, array, JSON_TYPE_VECTOR, JSON_TYPE_BOOL));
    EXPECT_TRUE(record.ReadArray("vi", &record.vi, array, JSON_TYPE_VECTOR, 9));
    EXPECT_TRUE(record.vb.empty());
    EXPECT_TRUE(record.vi.empty());
}

std::string ConvertedAnsiText(CJsonObjectBase& record)
{
    // The ANSI text is converted through the current code page to UTF-8, the reference the UTF-8
    // writer must match.
    const std::wstring wide = AnsiToUnicode(record.ToJsonText().c_str());
    return UnicodeToUtf8(wide.c_str());
}

std::string Utf8Text(CJsonObjectBase& record)
{
    std::string text;
    record.AppendUtf8JsonText(text);
    return text;
}

// Texts of code page 1252 in every kind of member: the UTF-8 text is the ANSI text converted.
TEST(JsonObject, Utf8TextOfEveryKindOfMemberIsTheAnsiTextConverted)
{
    ContainerRecord containers;
    containers.vs = {"a", "\xe4\"\\"};
    containers.ls = {"\xe9\x1b"};
    containers.vo = {new Element};
    containers.lb = {true};
    containers.child.n = 2;
    EXPECT_EQ(Utf8Text(containers), ConvertedAnsiText(containers));

    CustomRecord custom;
    EXPECT_EQ(Utf8Text(custom), ConvertedAnsiText(custom));

    WriteRecord texts;
    texts.Reserve();
    texts.AddText("\xe4", "\xe9\\u001b\x1b");
    texts.AddText("t", "\xa9 2.0\xae");
    texts.AddInt("\xe4", 5);
    texts.AddText("n", "");
    // Names sort by their ANSI bytes before conversion, which puts "n" and "t" ahead of the
    // high-byte key.
    EXPECT_EQ(Utf8Text(texts), "{\"n\":\"\",\"t\":\"\xC2\xA9 2.0\xC2\xAE\",\"\xC3\xA4\":5}\n");
    EXPECT_EQ(Utf8Text(texts), ConvertedAnsiText(texts));

    WriteRecord empty;
    EXPECT_EQ(Utf8Text(empty), "null\n");
}

// A member marked as UTF-8 goes out as it is, in the ANSI text and in the UTF-8 one alike.
TEST(JsonObject, Utf8TextPassesAMarkedMemberAsItIs)
{
    WriteRecord record;
    record.Reserve();
    record.AddText("a", "\xe4");
    record.AddText("u", "\xc3\xa4\\");
    // A marked member's bytes are passed without conversion in both forms, although its backslash
    // is still escaped.
    record.MarkUtf8Text("u");
    EXPECT_EQ(record.ToJsonText(), "{\"a\":\"\xe4\",\"u\":\"\xc3\xa4\\\\\"}\n");
    EXPECT_EQ(Utf8Text(record), "{\"a\":\"\xc3\xa4\",\"u\":\"\xc3\xa4\\\\\"}\n");

    std::string text = "1";
    // The UTF-8 text is appended after whatever the string already held, here the "1" result
    // prefix.
    record.AppendUtf8JsonText(text);
    EXPECT_EQ(text, "1" + Utf8Text(record)) << "appended after what the text held";
}

TEST(JsonObject, WrittenTextReadsBackIntoTheSameValues)
{
    ScalarRecord written;
    written.b = true;
    written.i = -12;
    written.u = 4000000000u;
    written.s = "a \"b\" \\ c\n\x1b\xe9";
    written.l = -5000000000;
    written.ul = 10000000000000000000u;
    const std::string text = written.ToJsonText();
    ScalarRecord read;
    ASSERT_TRUE(read.FromJsonText(text.c_str())) << text;
    // Escaped text, extreme integers and high bytes written by ToJsonText all read back unchanged.
    ExpectScalars(read, {true, -12, 4000000000u, written.s, -5000000000, 10000000000000000000u});
}

} // namespace
