/*
 * Implements the conversions of variant: each converter tests the stored kind in turn and raises
 * bad_variant_cast naming both kinds when none applies. The integer and double converters accept
 * texts through ParseNumberText, which reads decimal and 0x forms and keeps integer texts exact
 * instead of passing them through a double. Range checks against 2^63 and 2^64 then decide what
 * fits.
 */
#include "plugin/kit/scripting/variant.h"

#include "plugin/kit/scripting/utf_convert.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace FB {

namespace {

// Script numbers carry integers exactly up to 2^53; above that a double still names a value,
// and 2^64 itself is the first one out of range.
constexpr double kTwoTo64 = 18446744073709551616.0;
// With kTwoTo63, int64 takes values from -2^63 up to, but not including, 2^63.
constexpr double kTwoTo63 = 9223372036854775808.0;

bool IsScriptSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops only space, tab, CR and LF at both ends; an all-blank text trims to empty and is refused
// by the caller.
std::string TrimmedNumberText(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsScriptSpace(text[first]))
        ++first;
    while (last > first && IsScriptSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A text reads as a number when all of it (blanks around aside) is a decimal number or a 0x
// hexadecimal integer, as script's Number() reads it. Hexadecimal comes back exact.
bool ParseNumberText(const std::string& text, double& number, bool& isExactUnsigned,
                     std::uint64_t& exact)
{
    std::string trimmed = TrimmedNumberText(text);
    if (trimmed.empty())
        return false;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    isExactUnsigned = false;
    // Needs at least one digit after 0x; a hexadecimal value over 64 bits is refused rather than
    // read as a double.
    if (trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) {
        auto result = std::from_chars(begin + 2, end, exact, 16);
        if (result.ec != std::errc() || result.ptr != end)
            return false;
        isExactUnsigned = true;
        number = static_cast<double>(exact);
        return true;
    }
    // Unsigned from_chars takes no sign, so "-5" and "+5" fall through to the double path, as does
    // a decimal integer above 2^64 - 1.
    auto integer = std::from_chars(begin, end, exact, 10);
    if (integer.ec == std::errc() && integer.ptr == end) {
        isExactUnsigned = true;
        number = static_cast<double>(exact);
        return true;
    }
    // from_chars rejects a leading '+', so it is skipped here.
    const char* digits = (*begin == '+') ? begin + 1 : begin;
    auto floating = std::from_chars(digits, end, number);
    // Texts such as "inf", "nan" or "1e400" are refused: the first two parse but are not finite,
    // the last is out of range.
    return floating.ec == std::errc() && floating.ptr == end && std::isfinite(number);
}

} // namespace

bad_variant_cast::bad_variant_cast(const char* from, const char* to)
    : script_error(std::string("Invalid data conversion: from ") + from + " to " + to)
{
}

const char* variant::type_name() const
{
    // The cases follow the order of m_value's alternatives, so adding or moving one means updating
    // this switch.
    switch (m_value.index()) {
    case 0: return "void";
    case 1: return "null";
    case 2: return "bool";
    case 3:
    case 4: return "number";
    case 5:
    case 6: return "string";
    default: return "object";
    }
}

std::string variant::convert_to_string() const
{
    if (is_string())
        return get_string();
    if (is_wstring())
        return wstring_to_utf8(get_wstring());
    if (is_bool())
        return get_bool() ? "true" : "false";
    if (is_integer())
        return std::to_string(get_integer());
    if (is_double()) {
        double value = get_double();
        if (std::isnan(value))
            return "NaN";
        if (std::isinf(value))
            return value > 0 ? "Infinity" : "-Infinity";
        char buffer[64];
        // to_chars without a format gives the shortest text that reads back to the same double, so
        // 0.5 gives "0.5".
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        return std::string(buffer, result.ptr);
    }
    throw bad_variant_cast(type_name(), "string");
}

std::wstring variant::convert_to_wstring() const
{
    if (is_wstring())
        return get_wstring();
    try {
        return utf8_to_wstring(convert_to_string());
    } catch (const bad_variant_cast&) {
        throw bad_variant_cast(type_name(), "wstring");
    }
}

std::uint64_t variant::convert_to_uint64() const
{
    // Built before any test so every refusal below carries the same message.
    const bad_variant_cast refused(type_name(), "unsigned 64-bit integer");
    if (is_bool())
        return get_bool() ? 1 : 0;
    if (is_integer()) {
        // Negative integers are refused, not wrapped.
        if (get_integer() < 0)
            throw refused;
        return static_cast<std::uint64_t>(get_integer());
    }
    double number = 0;
    if (is_double()) {
        number = get_double();
    } else if (is_string() || is_wstring()) {
        bool isExact = false;
        std::uint64_t exact = 0;
        if (!ParseNumberText(convert_to_string(), number, isExact, exact))
            throw refused;
        // Exact texts skip the double, so "0xFFFFFFFFFFFFFFFF" and "18446744073709551615" come
        // back whole.
        if (isExact)
            return exact;
    } else {
        throw refused;
    }
    // A fraction is cut off; below zero, or from 2^64 on, is out of range.
    if (!std::isfinite(number) || number < 0 || number >= kTwoTo64)
        throw refused;
    // Example: 3.9 gives 3, while -0.5 was refused above for being below zero.
    return static_cast<std::uint64_t>(number);
}

std::int64_t variant::convert_to_int64() const
{
    const bad_variant_cast refused(type_name(), "64-bit integer");
    if (is_bool())
        return get_bool() ? 1 : 0;
    if (is_integer())
        return get_integer();
    double number = 0;
    if (is_double()) {
        number = get_double();
    } else if (is_string() || is_wstring()) {
        bool isExact = false;
        std::uint64_t exact = 0;
        if (!ParseNumberText(convert_to_string(), number, isExact, exact))
            throw refused;
        if (isExact) {
            // Exact texts above 2^63 - 1, such as "0x8000000000000000", are refused.
            if (exact > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw refused;
            return static_cast<std::int64_t>(exact);
        }
    } else {
        throw refused;
    }
    // Negative texts arrive here as doubles: "-9223372036854775808" reads as exactly -2^63 and
    // fits, while 2^63 itself is refused.
    if (!std::isfinite(number) || number < -kTwoTo63 || number >= kTwoTo63)
        throw refused;
    return static_cast<std::int64_t>(number);
}

int variant::convert_to_int() const
{
    std::int64_t value = 0;
    try {
        value = convert_to_int64();
    } catch (const bad_variant_cast&) {
        throw bad_variant_cast(type_name(), "int");
    }
    // Narrows after the 64-bit conversion: with a 32-bit int, 3000000000 passes that step and is
    // refused here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw bad_variant_cast(type_name(), "int");
    return static_cast<int>(value);
}

double variant::convert_to_double() const
{
    if (is_double())
        return get_double();
    if (is_integer())
        return static_cast<double>(get_integer());
    if (is_bool())
        return get_bool() ? 1.0 : 0.0;
    if (is_string() || is_wstring()) {
        double number = 0;
        bool isExact = false;
        std::uint64_t exact = 0;
        // Hexadecimal and integer texts are returned as doubles too, so values above 2^53 may lose
        // their last digits.
        if (ParseNumberText(convert_to_string(), number, isExact, exact))
            return number;
    }
    throw bad_variant_cast(type_name(), "double");
}

bool variant::convert_to_bool() const
{
    if (is_bool())
        return get_bool();
    if (is_integer())
        return get_integer() != 0;
    if (is_double())
        return get_double() != 0.0;
    if (is_string() || is_wstring()) {
        std::string text = convert_to_string();
        // Texts must match exactly: "TRUE" or " 1" are refused, while an empty text is false.
        if (text == "true" || text == "1")
            return true;
        if (text == "false" || text == "0" || text.empty())
            return false;
    }
    throw bad_variant_cast(type_name(), "bool");
}

} // namespace FB
