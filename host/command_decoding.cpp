#include "host/utility.h"

#include "common/text_convert.h"

char CUtility::HexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return static_cast<char>(character - '0');
    if (character >= 'a' && character <= 'f')
        return static_cast<char>(character - 'a' + 10);
    if (character >= 'A' && character <= 'F')
        return static_cast<char>(character - 'A' + 10);
    return -1;
}

char CUtility::HexPairToByte(const char* digits)
{
    // Combined as bytes, so a non-hex digit (-1) sets all four bits of its half.
    const auto high = static_cast<unsigned char>(HexDigitValue(digits[0]));
    const auto low = static_cast<unsigned char>(HexDigitValue(digits[1]));
    return static_cast<char>((high << 4) | low);
}

std::string CUtility::UrlDecode(const std::string& text)
{
    const size_t escapeLength = 3;
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        const char byte = text[index];
        if (byte == '%') {
            // An escape cut short by the end of the text is kept as it stands.
            if (text.size() - index < escapeLength) {
                decoded.append(text, index, std::string::npos);
                break;
            }
            decoded += HexPairToByte(&text[index + 1]);
            index += escapeLength;
            continue;
        }
        decoded += byte == '+' ? ' ' : byte;
        ++index;
    }
    return decoded;
}

void CUtility::DecodeCmdParam(std::string& text, bool urlDecode)
{
    if (urlDecode)
        text = UrlDecode(text);
    // Reading the UTF-8 as a C string drops everything from the first NUL on.
    text = UnicodeToAnsi(Utf8ToUnicode(text.c_str()).c_str());
    // Undo a command sent as a JSON string literal, and a slash-and-quote tail after the object.
    ReplaceAll(text, "\"{", "{");
    ReplaceAll(text, "}\"", "}");
    ReplaceAll(text, "\\", "");
    ReplaceAll(text, "}/\"", "}");
}

bool CUtility::HasAuthKey(const std::string& text) { return text.find("AuthKey") != std::string::npos; }

bool CUtility::HasVersion(const std::string& text) { return text.find("version") != std::string::npos; }
