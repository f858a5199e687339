/*
 * Makes a packed DIB into a DIB section. ReadDibLayout reads the core or info header and works
 * out, in 64-bit arithmetic, where the colour table and the pixel rows lie, refusing any part that
 * would reach past the block. DibToBitmap then lets CreateDIBSection build a section from the
 * header, copies the checked pixel bytes into it, and sets the colour table of palette DIBs.
 * SaveDibToFile locks the medium's block, converts it, and writes the result through
 * SaveBitmapToFile.
 */
#include "common/dib_bitmap.h"

#include "common/bitmap_saver.h"
#include "common/unique_handle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Where the parts of a packed DIB lie, each checked to end inside its block.
struct DibLayout {
    // The size the DIB's first DWORD states, which may exceed the 40-byte info header.
    uint64_t headerSize = 0;
    uint64_t colorTableSize = 0;   // the colour table, and the three masks of a bit-field DIB
    // Set only for DIBs of 8 bits or fewer per pixel; zero skips SetDIBColorTable.
    uint64_t paletteEntries = 0;   // RGBQUAD entries to hand to SetDIBColorTable
    uint64_t pixelBytes = 0;
};

const uint64_t kBitFieldMasksSize = 3 * sizeof(DWORD);
// The masks end 52 bytes into the block: the 40-byte header plus three 4-byte masks.
const uint64_t kBitFieldMasksEnd = sizeof(BITMAPINFOHEADER) + kBitFieldMasksSize;

// The copy reads the header without assuming alignment; callers first check that sizeof(Header)
// bytes are present.
template <typename Header>
Header ReadHeader(const unsigned char* dib)
{
    Header header;
    std::memcpy(&header, dib, sizeof(header));
    return header;
}

// Other bit counts have no colour table unless biClrUsed asks for one.
uint64_t DefaultColorCount(unsigned bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

bool ReadDibLayout(const unsigned char* dib, size_t size, DibLayout& layout)
{
    if (size < sizeof(DWORD))
        return false;
    const DWORD headerSize = ReadHeader<DWORD>(dib);
    // The header the size claims must lie wholly inside the block before it is read.
    if (headerSize > size)
        return false;

    int64_t width = 0;
    int64_t height = 0;
    unsigned planes = 0;
    unsigned bitCount = 0;
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        const auto core = ReadHeader<BITMAPCOREHEADER>(dib);
        width = core.bcWidth;
        height = core.bcHeight;
        planes = core.bcPlanes;
        bitCount = core.bcBitCount;
        // Core colour entries are RGBTRIPLEs; CreateDIBSection takes them from the header.
        layout.colorTableSize = DefaultColorCount(bitCount) * sizeof(RGBTRIPLE);
    } else if (headerSize >= sizeof(BITMAPINFOHEADER)) {
        const auto info = ReadHeader<BITMAPINFOHEADER>(dib);
        width = info.biWidth;
        height = info.biHeight;
        planes = info.biPlanes;
        bitCount = info.biBitCount;
        // A nonzero biClrUsed overrides the default: an 8-bit DIB with biClrUsed 0 gets 256
        // entries, 1024 bytes.
        const uint64_t colorCount = info.biClrUsed ? info.biClrUsed : DefaultColorCount(bitCount);
        layout.colorTableSize = colorCount * sizeof(RGBQUAD);
        if (info.biCompression == BI_BITFIELDS) {
            // CreateDIBSection reads the masks right after the 40-byte header whatever the
            // header's size: past a header of 41 to 51 bytes, which does not hold them.
            if (kBitFieldMasksEnd > size)
                return false;
            // Larger headers hold their masks within their own size, so only the bare 40-byte
            // header adds 12 mask bytes before the pixels.
            if (headerSize == sizeof(BITMAPINFOHEADER))
                layout.colorTableSize += kBitFieldMasksSize;
        }
        if (bitCount <= 8)
            layout.paletteEntries = std::min<uint64_t>(colorCount, uint64_t(1) << bitCount);
    } else {
        return false;
    }

    // A negative height marks top-down rows and is accepted; a zero height, a non-positive width,
    // a zero bit count or more than one plane is refused.
    if (planes != 1 || width <= 0 || height == 0 || bitCount == 0)
        return false;
    layout.headerSize = headerSize;
    const uint64_t pixelsStart = layout.headerSize + layout.colorTableSize;
    if (pixelsStart > size)
        return false;
    // Each row is rounded up to whole 4-byte units: width 3 at 24 bits is 72 bits, (72 + 31) / 32
    // = 3, so 12 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    // Dividing instead of multiplying keeps the row check from overflowing; stride is nonzero
    // because width and bit count are both positive.
    if (rows > (size - pixelsStart) / stride)
        return false;
    layout.pixelBytes = stride * rows;
    return true;
}

uint64_t SectionBytes(HBITMAP section)
{
    DIBSECTION described = {};
    // A zero size makes the check below refuse the section.
    if (GetObjectW(section, sizeof(described), &described) != sizeof(described))
        return 0;
    return static_cast<uint64_t>(described.dsBm.bmWidthBytes) * static_cast<uint64_t>(described.dsBm.bmHeight);
}

} // namespace

HBITMAP DibToBitmap(const void* packedDib, size_t size)
{
    if (!packedDib)
        return nullptr;
    const auto* dib = static_cast<const unsigned char*>(packedDib);
    DibLayout layout;
    if (!ReadDibLayout(dib, size, layout))
        return nullptr;

    win::unique_screen_dc screen(GetDC(nullptr));
    win::unique_memory_dc memory(CreateCompatibleDC(screen.get()));
    if (!memory)
        return nullptr;
    void* bits = nullptr;
    win::unique_gdi_object section(CreateDIBSection(memory.get(), reinterpret_cast<const BITMAPINFO*>(dib),
                                                    DIB_RGB_COLORS, &bits, nullptr, 0));
    // The section must hold at least the pixel bytes checked above before they are copied into it.
    if (!section || !bits || SectionBytes(static_cast<HBITMAP>(section.get())) < layout.pixelBytes)
        return nullptr;
    std::memcpy(bits, dib + layout.headerSize + layout.colorTableSize, static_cast<size_t>(layout.pixelBytes));

    if (layout.paletteEntries) {
        // SetDIBColorTable works on the bitmap selected into the DC, so the section is selected in
        // and the previous object put back before the DC is freed.
        HGDIOBJ previous = SelectObject(memory.get(), section.get());
        SetDIBColorTable(memory.get(), 0, static_cast<UINT>(layout.paletteEntries),
                         reinterpret_cast<const RGBQUAD*>(dib + layout.headerSize));
        SelectObject(memory.get(), previous);
    }
    memory.reset();
    screen.reset();
    // The DCs are released and pending GDI work flushed before the section is handed on.
    GdiFlush();
    // The caller takes ownership of the section.
    return static_cast<HBITMAP>(section.release());
}

int SaveDibToFile(const STGMEDIUM& medium, std::wstring& result, const std::wstring& path)
{
    win::unique_gdi_object bitmap;
    {
        // The block stays locked only while the DIB is converted; it is unlocked before the
        // picture is saved.
        win::global_lock lock(medium.hGlobal);
        if (!lock.data())
            return 0;
        bitmap.reset(DibToBitmap(lock.data(), lock.size()));
    }
    if (!bitmap)
        return 0;
    // As with a clipboard bitmap, a picture that cannot be written still names the path.
    SaveBitmapToFile(static_cast<HBITMAP>(bitmap.get()), path);
    result = path;
    return 1;
}
