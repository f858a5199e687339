#include "common/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

constexpr unsigned char g_base64DecodeTable[BASE64_DECODE_TABLE_SIZE] = {
    62,   0xFF, 0xFF, 0xFF, 63,                                      // + , - . /
    52,   53,   54,   55,   56,   57,   58,   59,   60,   61,          // 0-9
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                        // : ; < = > ? @
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,
    13,   14,   15,   16,   17,   18,   19,   20,   21,   22,   23,   24,   25,  // A-Z
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                              // [ \ ] ^ _ `
    26,   27,   28,   29,   30,   31,   32,   33,   34,   35,   36,   37,   38,
    39,   40,   41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,  // a-z
};

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char PADDING = '=';

// Two characters per 12 bits, so a group of three bytes takes two lookups instead of four.
using EncodePairs = std::array<std::array<char, 2>, 4096>;

constexpr EncodePairs MakeEncodePairs()
{
    EncodePairs pairs{};
    for (std::size_t bits = 0; bits < pairs.size(); ++bits)
        pairs[bits] = {ALPHABET[bits >> 6], ALPHABET[bits & 63]};
    return pairs;
}

constexpr EncodePairs ENCODE_PAIRS = MakeEncodePairs();

constexpr unsigned char TableValue(unsigned char character)
{
    if (character < '+' || character > 'z')
        return g_base64Invalid;
    return g_base64DecodeTable[character - '+'];
}

// Whole groups decode through four tables of pre-shifted values derived from the table above. A
// value outside the alphabet acts as 63 in the first three places and sets every bit of the
// third byte in the fourth; '=' in the third or fourth place sets GROUP_ENDS_DECODING, which
// sends that group to the character-by-character rules.
constexpr std::uint32_t GROUP_ENDS_DECODING = 1u << 24;
using GroupTable = std::array<std::uint32_t, 256>;

constexpr GroupTable MakeGroupTable(int place)
{
    GroupTable table{};
    for (std::size_t character = 0; character < table.size(); ++character) {
        const std::uint32_t value = TableValue(static_cast<unsigned char>(character));
        const bool endsDecoding = character == static_cast<unsigned char>(PADDING) && place >= 2;
        if (place == 3)
            table[character] = value;
        else
            table[character] = (value & 63) << (18 - 6 * place);
        if (endsDecoding)
            table[character] |= GROUP_ENDS_DECODING;
    }
    return table;
}

constexpr GroupTable GROUP_TABLES[4] = {MakeGroupTable(0), MakeGroupTable(1), MakeGroupTable(2),
                                        MakeGroupTable(3)};

inline char LowByte(unsigned value) { return static_cast<char>(static_cast<unsigned char>(value)); }

} // namespace

int Base64Encode(const unsigned char* data, char* out, int length)
{
    if (length <= 0) {
        *out = '\0';
        return 0;
    }
    const std::size_t groups = static_cast<std::size_t>(length) / 3;
    const std::size_t rest = static_cast<std::size_t>(length) - 3 * groups;
    char* text = out;
    const unsigned char* const groupsEnd = data + 3 * groups;
    // Two groups per step from one 8-byte load while at least 8 bytes are left to read.
    while (groupsEnd - data >= 8) {
        std::uint64_t loaded;
        std::memcpy(&loaded, data, sizeof loaded);
        const std::uint64_t bits = __builtin_bswap64(loaded);
        char chars[8];
        std::memcpy(chars, ENCODE_PAIRS[(bits >> 52) & 0xFFF].data(), 2);
        std::memcpy(chars + 2, ENCODE_PAIRS[(bits >> 40) & 0xFFF].data(), 2);
        std::memcpy(chars + 4, ENCODE_PAIRS[(bits >> 28) & 0xFFF].data(), 2);
        std::memcpy(chars + 6, ENCODE_PAIRS[(bits >> 16) & 0xFFF].data(), 2);
        std::memcpy(text, chars, sizeof chars);
        data += 6;
        text += 8;
    }
    for (; data < groupsEnd; data += 3, text += 4) {
        const std::uint32_t bits = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
        std::memcpy(text, ENCODE_PAIRS[bits >> 12].data(), 2);
        std::memcpy(text + 2, ENCODE_PAIRS[bits & 0xFFF].data(), 2);
    }
    if (rest == 1) {
        text[0] = ALPHABET[data[0] >> 2];
        text[1] = ALPHABET[(data[0] & 3) << 4];
        text[2] = PADDING;
        text[3] = PADDING;
        text += 4;
    } else if (rest == 2) {
        text[0] = ALPHABET[data[0] >> 2];
        text[1] = ALPHABET[((data[0] & 3) << 4) | (data[1] >> 4)];
        text[2] = ALPHABET[(data[1] & 15) << 2];
        text[3] = PADDING;
        text += 4;
    }
    *text = '\0';
    return static_cast<int>(text - out);
}

std::string Base64Decode(const std::string& text)
{
    const std::size_t length = text.size();
    // Room for three bytes per group of up to four characters, so the result never grows.
    std::string result(length / 4 * 3 + 3, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.c_str());
    char* out = result.data();

    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const std::uint32_t bits = GROUP_TABLES[0][in[i]] | GROUP_TABLES[1][in[i + 1]] |
                                   GROUP_TABLES[2][in[i + 2]] | GROUP_TABLES[3][in[i + 3]];
        if (bits & GROUP_ENDS_DECODING)
            break;
        out[0] = LowByte(bits >> 16);
        out[1] = LowByte(bits >> 8);
        out[2] = LowByte(bits);
        out += 3;
    }

    // The last group, or the one holding '=': one character at a time. A second character past
    // the end is the string's terminating NUL, which is outside the alphabet.
    for (; i < length; i += 4) {
        const unsigned a0 = TableValue(in[i]);
        const unsigned a1 = TableValue(in[i + 1]);
        *out++ = LowByte((a0 << 2) | ((a1 >> 4) & 3));
        if (i + 2 >= length || in[i + 2] == PADDING)
            break;
        const unsigned a2 = TableValue(in[i + 2]);
        *out++ = LowByte((a1 << 4) | ((a2 >> 2) & 15));
        if (i + 3 >= length || in[i + 3] == PADDING)
            break;
        *out++ = LowByte((a2 << 6) | TableValue(in[i + 3]));
    }

    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

#ifdef CAPTURE_PLUGIN_BUILD
unsigned char Base64DecodeChar(char character)
{
    const auto code = static_cast<signed char>(character);
    if (code == '+')
        return 62;
    if (code == '/')
        return 63;
    if (code <= '9')
        return static_cast<unsigned char>(code + 4);
    if (code == PADDING)
        return 64;
    if (code <= 'Z')
        return static_cast<unsigned char>(code - 65);
    if (code <= 'z')
        return static_cast<unsigned char>(code - 71);
    return 64;
}

int Base64DecodeToBuffer(char* out, std::size_t capacity, const char* text, std::size_t length)
{
    // Without room for the terminating NUL nothing can be written.
    if (capacity == 0)
        return 0;
    const std::size_t limit = capacity - 1;
    std::size_t count = 0;
    const auto put = [&](unsigned value) {
        if (count == limit)
            return false;
        out[count++] = LowByte(value);
        return true;
    };
    // The NUL at text[length] stands in the first missing place; later places count as '='.
    const auto at = [&](std::size_t position) { return position <= length ? text[position] : PADDING; };

    unsigned a2 = 0;
    for (std::size_t group = 0; group < length; group += 4) {
        const char c2 = at(group + 2);
        const char c3 = at(group + 3);
        const unsigned a0 = Base64DecodeChar(text[group]);
        const unsigned a1 = Base64DecodeChar(at(group + 1));
        if (!put((a0 << 2) + (a1 >> 4)))
            break;
        if (c2 != PADDING) {
            a2 = Base64DecodeChar(c2);
            if (!put((a1 << 4) + (a2 >> 2)))
                break;
        }
        if (c3 != PADDING && !put((a2 << 6) + Base64DecodeChar(c3)))
            break;
    }
    out[count] = '\0';
    return static_cast<int>(count);
}
#endif
