// Packed DIBs (header, colour table, rows) of one colour, as programs put them on the clipboard.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

namespace testing_support {

const BYTE kDibRed = 0x10;
const BYTE kDibGreen = 0x20;
const BYTE kDibBlue = 0x30;

struct DibSpec {
    WORD bitCount;
    LONG width;
    LONG height;  // negative: rows top-down
    bool bitFields = false;
    DWORD colorsUsed = 0;
    bool coreHeader = false;
    DWORD headerSize = sizeof(BITMAPINFOHEADER);  // larger: the 40-byte header and zeros (V4, V5)
};

// Where the three masks of a bit-field DIB end.
const size_t kMasksEnd = sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD);

template <typename Value>
void Append(std::vector<unsigned char>& bytes, const Value& value)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(value));
}

// Every pixel is kDibRed/kDibGreen/kDibBlue; in a palette DIB it is entry 1, entry 0 is white.
inline std::vector<unsigned char> MakeDib(const DibSpec& spec)
{
    std::vector<unsigned char> dib;
    const bool palette = spec.bitCount <= 8;
    const DWORD entries = palette ? (spec.colorsUsed ? spec.colorsUsed : 1u << spec.bitCount) : 0;
    if (spec.coreHeader) {
        BITMAPCOREHEADER header = {sizeof(BITMAPCOREHEADER), static_cast<WORD>(spec.width),
                                   static_cast<WORD>(spec.height), 1, spec.bitCount};
        Append(dib, header);
        for (DWORD i = 0; i < entries; ++i)
            Append(dib, i == 1 ? RGBTRIPLE{kDibBlue, kDibGreen, kDibRed} : RGBTRIPLE{0xFF, 0xFF, 0xFF});
    } else {
        BITMAPINFOHEADER header = {};
        header.biSize = spec.headerSize;
        header.biWidth = spec.width;
        header.biHeight = spec.height;
        header.biPlanes = 1;
        header.biBitCount = spec.bitCount;
        header.biCompression = spec.bitFields ? BI_BITFIELDS : BI_RGB;
        header.biClrUsed = spec.colorsUsed;
        Append(dib, header);
        // The masks follow the 40-byte header, inside a header that is long enough to hold them.
        if (spec.bitFields && (spec.headerSize == sizeof(BITMAPINFOHEADER) || spec.headerSize >= kMasksEnd)) {
            for (DWORD mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
                Append(dib, mask);
        }
        if (dib.size() < spec.headerSize)
            dib.resize(spec.headerSize, 0);
        for (DWORD i = 0; i < entries; ++i)
            Append(dib, i == 1 ? RGBQUAD{kDibBlue, kDibGreen, kDibRed, 0} : RGBQUAD{0xFF, 0xFF, 0xFF, 0});
    }

    const size_t stride = ((static_cast<size_t>(spec.width) * spec.bitCount + 31) / 32) * 4;
    std::vector<unsigned char> row(stride, 0);
    for (LONG x = 0; x < spec.width; ++x) {
        switch (spec.bitCount) {
        case 1: row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8)); break;
        case 4: row[x / 2] |= static_cast<unsigned char>(x % 2 ? 0x01 : 0x10); break;
        case 8: row[x] = 1; break;
        case 24:
            row[x * 3] = kDibBlue;
            row[x * 3 + 1] = kDibGreen;
            row[x * 3 + 2] = kDibRed;
            break;
        case 32:
            row[x * 4] = kDibBlue;
            row[x * 4 + 1] = kDibGreen;
            row[x * 4 + 2] = kDibRed;
            break;
        }
    }
    const LONG rows = spec.height < 0 ? -spec.height : spec.height;
    for (LONG y = 0; y < rows; ++y)
        dib.insert(dib.end(), row.begin(), row.end());
    return dib;
}

} // namespace testing_support
