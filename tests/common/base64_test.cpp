// Built twice: the host's build has the encoder and the table decoder, the plug-in's adds the
// buffer decoder.
#include "common/base64.h"
#include "tests/common/guarded_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Index order is value order: ALPHABET[v] is the character for six-bit value v, so the reference
// encoder can index it and the table tests can read a character's value back as its offset found
// by strchr.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// An independent encoder (six bits at a time from a bit accumulator) to check ours against.
std::string ReferenceEncode(const std::string& bytes)
{
    // Bits wait in the accumulator until six are ready, and only its low bits + 6 are ever read,
    // so high bits lost to unsigned wraparound on long inputs never matter. For "f" (0x66), eight
    // bits give (0x66 >> 2) & 63 = 25, 'Z', leaving two bits.
    std::string text;
    unsigned accumulator = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        accumulator = (accumulator << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text += ALPHABET[(accumulator >> bits) & 63];
        }
    }
    // Leftover bits are shifted up so zeros fill out a six-bit value: for "f", (0x66 << 4) & 63 =
    // 32, 'g', and two pads then make "Zg==".
    if (bits > 0)
        text += ALPHABET[(accumulator << (6 - bits)) & 63];
    while (text.size() % 4 != 0)
        text += '=';
    return text;
}

// The seed is fixed, so each count and seed gives the same bytes in every run and a failure can be
// repeated; only the low eight bits of each draw are kept.
std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Encodes into a buffer of exactly the size the caller must provide, followed by guard bytes.
std::string Encode(const std::string& bytes, int* returned = nullptr)
{
    // Four characters per started group of three bytes, plus the NUL: 4 bytes need 4 * 2 + 1 = 9.
    const std::size_t needed = 4 * ((bytes.size() + 2) / 3) + 1;
    // The buffer is filled with 0x7F rather than zero, so the strlen check passes only on a NUL
    // the encoder wrote, and any write past `needed` shows up as a changed guard byte.
    std::vector<char> buffer(needed + 16, '\x7F');
    const int length = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), buffer.data(),
                                    static_cast<int>(bytes.size()));
    if (returned)
        *returned = length;
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(length));
    for (std::size_t i = needed; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x7F') << "written past the text's NUL at " << i;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

struct EncodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

void PrintTo(const EncodeCase& testCase, std::ostream* out) { *out << testCase.name; }

class Base64EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(Base64EncodeTest, WritesPaddedTextAndReturnsItsLength)
{
    int length = -1;
    // Encode also checks the NUL and the guard bytes; the next line checks that the returned
    // length is the text's length without the NUL.
    EXPECT_EQ(Encode(GetParam().bytes, &length), GetParam().text);
    EXPECT_EQ(length, static_cast<int>(GetParam().text.size()));
}

// The cases cover each remainder of the length modulo three, with the pads it needs, plus bytes
// with high bits and a NUL. The s suffix makes a std::string, so the embedded NUL is kept instead
// of ending the literal.
INSTANTIATE_TEST_SUITE_P(Inputs, Base64EncodeTest, testing::Values(
    EncodeCase{"NoBytes", "", ""},
    EncodeCase{"OneByteTwoPads", "f", "Zg=="},
    EncodeCase{"TwoBytesOnePad", "fo", "Zm8="},
    EncodeCase{"ThreeBytesNoPad", "foo", "Zm9v"},
    EncodeCase{"FourBytes", "foob", "Zm9vYg=="},
    EncodeCase{"FiveBytes", "fooba", "Zm9vYmE="},
    EncodeCase{"SixBytes", "foobar", "Zm9vYmFy"},
    EncodeCase{"HighBitsAndNul", "\xFB\xFF\x00\xFE"s, "+/8A/g=="},
    EncodeCase{"AllBitsSet", "\xFF\xFF\xFF", "////"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64EncodeLengthTest, LengthZeroOrLessWritesOnlyTheNul)
{
    // Zero and negative lengths alike return 0 and write only the NUL: buffer[1] keeps its 'x'.
    for (int length : {0, -1, -100}) {
        char buffer[4] = {'x', 'x', 'x', 'x'};
        const unsigned char data[3] = {1, 2, 3};
        EXPECT_EQ(Base64Encode(data, buffer, length), 0);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_EQ(buffer[1], 'x');
    }
}

TEST(Base64EncodeLengthTest, EveryByteValueAtEveryPlaceMatchesTheReference)
{
    // Three rounds of 257 bytes each. Because 7 is odd, value * 7 + round runs through all 256
    // byte values, and the extra byte shifts each round's start by 257 mod 3 = 2 places. So every
    // value lands at each position within a group of three.
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>((value * 7 + round) & 0xFF);
        bytes += static_cast<char>(round);
    }
    // Steps of 37 (37 mod 3 = 1) reach lengths 0 to 740 with every remainder modulo three, so all
    // three padding forms are compared.
    for (std::size_t length = 0; length <= bytes.size(); length += 37)
        EXPECT_EQ(Encode(bytes.substr(0, length)), ReferenceEncode(bytes.substr(0, length))) << length;
}

TEST(Base64DecodeTableTest, AlphabetHoldsItsValuesAndTheGapsAreInvalid)
{
    EXPECT_EQ(g_base64Invalid, 0xFF);
    // The table spans '+' (43) through 'z' (122), so 122 - 43 + 1 = 80 entries, indexed by code -
    // '+'. Every code in that span that is not in the alphabet must hold the invalid marker.
    ASSERT_EQ(BASE64_DECODE_TABLE_SIZE, 80u);
    for (int code = '+'; code <= 'z'; ++code) {
        const char* found = std::strchr(ALPHABET, code);
        const unsigned expected = found ? static_cast<unsigned>(found - ALPHABET) : g_base64Invalid;
        EXPECT_EQ(g_base64DecodeTable[code - '+'], expected) << "character " << static_cast<char>(code);
    }
}

// One input through both decoders: the table decoder's and the buffer decoder's bytes.
struct DecodeCase {
    const char* name;
    std::string text;
    std::string tableBytes;
    std::string bufferBytes;
};

void PrintTo(const DecodeCase& testCase, std::ostream* out) { *out << testCase.name; }

// These rows are where the two decoders part. The table decoder stops at a group with a pad in its
// third or fourth place (JoinedPaddedTexts gives "fo"), while the buffer decoder reads on (giving
// "fof"). Characters outside the alphabet also decode differently in each.
const DecodeCase DECODE_CASES[] = {
    {"WholeGroups", "Zm9vYmFy", "foobar", "foobar"},
    {"TwoPads", "Zm9vYg==", "foob", "foob"},
    {"OnePad", "Zm9vYmE=", "fooba", "fooba"},
    {"Empty", "", "", ""},
    // '=' in the third place and a character in the fourth: the buffer decoder goes on with the
    // third character of the group before.
    {"PadThenCharacterFirstGroup", "Zg=A", "f", "f\0"s},
    {"PadThenCharacterLaterGroup", "Zm9vZg=B", "foof", "foofA"},
    {"JoinedPaddedTexts", "Zm8=Zg==", "fo", "fof"},
    {"PaddedGroupInTheMiddle", "Zg==Zm9v", "f", "ffoo"},
    {"PadInFirstPlace", "=AAA", "\xFC\0\0"s, "\0\0\0"s},
    {"PadInSecondPlace", "A=AA", "\x03\xF0\0"s, "\x04\0\0"s},
    {"SpaceInFourthPlace", "AAA ", "\0\0\xFF"s, "\0\0\x24"s},
    {"SpaceInThirdPlaceActsAsSlash", "AA A", "\0\x0F\xC0"s, "\0\x09\0"s},
    {"LineBreakInFourthPlace", "AAA\n", "\0\0\xFF"s, "\0\0\x0E"s},
    {"ColonInFourthPlace", "AAA:", "\0\0\xFF"s, "\0\0\xF9"s},
    {"HighByteInFourthPlace", "AAA\x80", "\0\0\xFF"s, "\0\0\x84"s},
    {"BraceInFourthPlace", "AAA{", "\0\0\xFF"s, "\0\0\x40"s},
    {"SpaceInLastPartialGroup", "A A", "\x03\xF0"s, "\x02\x40\x04"s},
    {"OneCharacter", "Z", "g", "d"},
    {"Length4kPlus1", "Zm9vY", "fooc", "foo`"},
    {"Length4kPlus2", "Zm9vYm", "foob", "fooba"},
    {"Length4kPlus3", "Zm9vYmE", "fooba", "fooba\x04"},
};

// Gives each instantiated test the name of its row.
std::string CaseName(const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; }

class Base64DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, TableDecoderFollowsItsRules)
{
    EXPECT_EQ(Base64Decode(GetParam().text), GetParam().tableBytes);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Base64DecodeTest, testing::ValuesIn(DECODE_CASES), CaseName);

TEST(Base64DecodeTest, TableDecoderTakesEmbeddedNulAsOutsideTheAlphabet)
{
    // The s suffix keeps the NUL as the fourth character; it decodes like the space and line-break
    // rows, to 0xFF in the last byte.
    EXPECT_EQ(Base64Decode("AAA\0"s), "\0\0\xFF"s);
}

TEST(Base64DecodeTest, TableDecoderEndsAtPadWithinALongText)
{
    // 3000 bytes are a whole number of groups, so the 4000-character text has no pad of its own,
    // and the inserted group is the first one holding '='.
    const std::string bytes = RandomBytes(3000, 7);
    const std::string text = Encode(bytes);
    // "AA=A" yields one zero byte from its first two characters, and decoding stops there, so the
    // second copy of the text adds nothing.
    EXPECT_EQ(Base64Decode(text + "AA=A" + text), bytes + "\0"s);
    // In the first two places '=' is only a character outside the alphabet, which acts as '/'.
    EXPECT_EQ(Base64Decode(text + "A=AA" + text), Base64Decode(text + "A/AA" + text));
    EXPECT_EQ(Base64Decode(text + "=AAA" + text), Base64Decode(text + "/AAA" + text));
}

class Base64RoundTripTest : public testing::TestWithParam<std::size_t> {};

TEST_P(Base64RoundTripTest, TableDecoderGivesTheEncodedBytesBack)
{
    // The length doubles as the seed, so each length gets different bytes.
    const std::string bytes = RandomBytes(GetParam(), static_cast<unsigned>(GetParam()));
    EXPECT_EQ(Base64Decode(Encode(bytes)), bytes);
}

// 1534 to 1536 bytes encode to exactly 2048 characters, while 2047, 2048 and larger lengths exceed
// the buffer decoder's capacity.
INSTANTIATE_TEST_SUITE_P(Lengths, Base64RoundTripTest,
    testing::Values(0, 1, 2, 3, 4, 5, 6, 100, 1534, 1535, 1536, 2047, 2048, 3000, 65537, 6 * 1024 * 1024));

#ifdef CAPTURE_PLUGIN_BUILD
// The buffer decoder keeps the last byte for the NUL, so at most 2047 decoded bytes come back from
// a buffer of this size.
constexpr std::size_t CALLER_CAPACITY = 2048;

// Decodes into a zeroed buffer of `capacity` bytes followed by guard bytes.
std::string DecodeToBuffer(const std::string& text, std::size_t capacity = CALLER_CAPACITY)
{
    // The capacity bytes start at zero, and the 16 bytes after them are guards set to 0x7F that
    // must survive the call.
    std::vector<char> buffer(capacity + 16, '\0');
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(capacity), buffer.end(), '\x7F');
    const int count = Base64DecodeToBuffer(buffer.data(), capacity, text.c_str(), text.size());
    EXPECT_GE(count, 0);
    // A count of capacity or more would leave no room for the NUL read on the next line.
    EXPECT_LT(static_cast<std::size_t>(count), capacity);
    EXPECT_EQ(buffer[static_cast<std::size_t>(count)], '\0');
    for (std::size_t i = capacity; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x7F') << "written past the capacity at " << i;
    return std::string(buffer.data(), static_cast<std::size_t>(count));
}

TEST_P(Base64DecodeTest, BufferDecoderFollowsItsRules)
{
    EXPECT_EQ(DecodeToBuffer(GetParam().text), GetParam().bufferBytes);
}

TEST_P(Base64RoundTripTest, BufferDecoderGivesTheEncodedBytesBackUpToItsCapacity)
{
    const std::string bytes = RandomBytes(GetParam(), static_cast<unsigned>(GetParam()));
    // Longer inputs are cut to CALLER_CAPACITY - 1 = 2047 bytes, the most the buffer holds before
    // its NUL.
    EXPECT_EQ(DecodeToBuffer(Encode(bytes)), bytes.substr(0, CALLER_CAPACITY - 1));
}

struct CharCase {
    const char* name;
    char character;
    unsigned value;
};

void PrintTo(const CharCase& testCase, std::ostream* out) { *out << testCase.name; }

class Base64DecodeCharTest : public testing::TestWithParam<CharCase> {};

TEST_P(Base64DecodeCharTest, GivesTheBufferDecodersValue)
{
    EXPECT_EQ(Base64DecodeChar(GetParam().character), GetParam().value);
}

// Values for characters outside the alphabet are pinned as the buffer decoder gives them and match
// the rows above. For example, space gives 0x24, and "AAA " decodes to a last byte of 0x24 because
// the three 'A's contribute only zero bits.
INSTANTIATE_TEST_SUITE_P(Characters, Base64DecodeCharTest, testing::Values(
    CharCase{"Plus", '+', 62}, CharCase{"Slash", '/', 63},
    CharCase{"Zero", '0', 52}, CharCase{"Nine", '9', 61},
    CharCase{"Nul", '\0', 4}, CharCase{"Space", ' ', 0x24}, CharCase{"LineBreak", '\n', 0x0E},
    CharCase{"Comma", ',', 0x30}, CharCase{"Byte80", '\x80', 0x84}, CharCase{"ByteFF", '\xFF', 0x03},
    CharCase{"Pad", '=', 64},
    CharCase{"Colon", ':', 0xF9}, CharCase{"At", '@', 0xFF},
    CharCase{"CapitalA", 'A', 0}, CharCase{"CapitalZ", 'Z', 25},
    CharCase{"Bracket", '[', 20}, CharCase{"Grave", '`', 25},
    CharCase{"SmallA", 'a', 26}, CharCase{"SmallZ", 'z', 51},
    CharCase{"Brace", '{', 64}, CharCase{"Byte7F", '\x7F', 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64DecodeCharTest, EveryAlphabetCharacterHasItsValue)
{
    // This walks all 64 alphabet characters, so the hand-picked rows above only need the edges and
    // the outside characters.
    for (unsigned value = 0; value < 64; ++value)
        EXPECT_EQ(Base64DecodeChar(ALPHABET[value]), value) << ALPHABET[value];
}

struct CapacityCase {
    const char* name;
    std::size_t textLength;
    std::size_t capacity;
    int expectedCount;
};

void PrintTo(const CapacityCase& testCase, std::ostream* out) { *out << testCase.name; }

class Base64DecodeCapacityTest : public testing::TestWithParam<CapacityCase> {};

TEST_P(Base64DecodeCapacityTest, WritesAtMostCapacityLessOneBytes)
{
    // Any textLength bytes encode to at least textLength characters, so the substr always has
    // enough text to cut from, and the cut falls before any pad.
    const std::string bytes = RandomBytes(GetParam().textLength, 11);
    const std::string text = Encode(bytes).substr(0, GetParam().textLength);
    const std::string decoded = DecodeToBuffer(text, GetParam().capacity);
    EXPECT_EQ(decoded.size(), static_cast<std::size_t>(GetParam().expectedCount));
    // Whatever fits must be a prefix of the table decoder's bytes for the same text.
    EXPECT_EQ(decoded, Base64Decode(text).substr(0, decoded.size()));
}

// Worked sizes: 2728 characters are 682 groups, or 2046 bytes, which fit whole; 2732 characters
// are 683 groups, or 2049 bytes, cut to 2047. 8 characters are 6 bytes, so a capacity of 5 stops
// after 4 bytes, inside the second group.
INSTANTIATE_TEST_SUITE_P(Sizes, Base64DecodeCapacityTest, testing::Values(
    CapacityCase{"LongTextInCallersBuffer", 4000, CALLER_CAPACITY, 2047},
    CapacityCase{"TextFillingTheBufferExactly", 2728, CALLER_CAPACITY, 2046},
    CapacityCase{"TextOneByteOver", 2732, CALLER_CAPACITY, 2047},
    CapacityCase{"OnlyRoomForTheNul", 8, 1, 0},
    CapacityCase{"RoomForOneByte", 8, 2, 1},
    CapacityCase{"CutInsideAGroup", 8, 5, 4},
    CapacityCase{"GroupFitsExactly", 4, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64DecodeToBufferTest, ZeroCapacityWritesNothing)
{
    char guard = '\x7F';
    // With no room even for the NUL, the call returns 0 and leaves the single byte behind the
    // pointer untouched.
    EXPECT_EQ(Base64DecodeToBuffer(&guard, 0, "Zm9v", 4), 0);
    EXPECT_EQ(guard, '\x7F');
}

// The text ends with its NUL on the last byte of a page whose successor cannot be read, so a
// read past the NUL would fault.
class Base64DecodeAtPageEndTest : public testing::TestWithParam<const char*> {};

TEST_P(Base64DecodeAtPageEndTest, ReadsNothingAfterTheNul)
{
    testing_support::GuardedPage memory;
    ASSERT_TRUE(memory.ready());
    const std::string text = GetParam();
    // The copy carries its NUL, so the decoder sees a terminated text; the length handed over
    // excludes it.
    const char* placed = memory.PlaceAtEnd(std::string(text.c_str(), text.size() + 1));
    char out[CALLER_CAPACITY] = {};
    const int count = Base64DecodeToBuffer(out, sizeof out, placed, text.size());
    // The result must match a decode of the same text from ordinary memory.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(count)), DecodeToBuffer(text));
}

// Lengths 0 to 7 end at every place within a group, and also at no group at all.
INSTANTIATE_TEST_SUITE_P(Lengths, Base64DecodeAtPageEndTest,
    testing::Values("", "Z", "Zm", "Zm9", "Zm9v", "Zm9vY", "Zm9vYm", "Zm9vYmE"));
#endif

} // namespace
