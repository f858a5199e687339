#include "host/ansi_text.h"

#include <windows.h>

#include <array>
#include <cstring>

namespace {

// No double-byte code page pairs a lead byte with a byte below this (controls, space, quotes,
// digits, '/', '.'): such a byte stands alone, so a stray lead byte never hides a quote.
constexpr unsigned char kLowestTrailByte = 0x40;

using ByteTable = std::array<bool, 256>;

// A process keeps the ANSI code page it started with.
const ByteTable& LeadBytes()
{
    static const ByteTable table = [] {
        ByteTable leads{};
        for (size_t byte = 0; byte < leads.size(); ++byte)
            leads[byte] = IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
        return leads;
    }();
    return table;
}

} // namespace

size_t AnsiCharLength(const char* character, size_t remaining)
{
    const auto first = static_cast<unsigned char>(character[0]);
    if (remaining < 2 || !LeadBytes()[first])
        return 1;
    return static_cast<unsigned char>(character[1]) >= kLowestTrailByte ? 2 : 1;
}

size_t AnsiFindFirstOf(const std::string& text, const char* characters)
{
    for (size_t position = 0; position < text.size();) {
        const size_t length = AnsiCharLength(&text[position], text.size() - position);
        if (length == 1 && text[position] != '\0' && std::strchr(characters, text[position]))
            return position;
        position += length;
    }
    return std::string::npos;
}
