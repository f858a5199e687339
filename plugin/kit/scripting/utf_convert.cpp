/*
 * Converts between UTF-8 and UTF-16 text, replacing malformed input instead of failing.
 */
#include "plugin/kit/scripting/utf_convert.h"

#include <utf8.h>

#include <iterator>

namespace FB {

namespace {
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsLeadSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
} // namespace

std::wstring utf8_to_wstring(const std::string& utf8)
{
    std::string valid;
    // Invalid bytes are replaced first so that utf8to16 never meets a sequence it would throw on.
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(valid));
    std::wstring utf16;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(utf16));
    return utf16;
}

std::string wstring_to_utf8(const std::wstring& utf16)
{
    // Decoded by hand so that a lone surrogate becomes U+FFFD instead of ending the text.
    std::string utf8;
    for (size_t i = 0; i < utf16.size(); ++i) {
        wchar_t unit = utf16[i];
        char32_t codePoint = unit;
        if (IsLeadSurrogate(unit) && i + 1 < utf16.size() && IsTrailSurrogate(utf16[i + 1])) {
            // A lead and trail pair combines into one code point: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (IsLeadSurrogate(unit) || IsTrailSurrogate(unit)) {
            codePoint = kReplacementCharacter;
        }
        utf8::append(codePoint, std::back_inserter(utf8));
    }
    return utf8;
}

} // namespace FB
