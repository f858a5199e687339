/*
 * Tests SaveDibToFile and DibToBitmap with packed DIBs from MakeDib, each placed in an HGLOBAL
 * STGMEDIUM the way GetData hands a clipboard DIB over. Well-formed DIBs of each depth, header
 * kind, colour-table length and row order must be saved as a PNG of the right size and colour,
 * with 1 returned and the path put in result. Malformed ones, made by cutting bytes off or
 * overwriting header fields, must return 0, leave result alone and write no file. A path in a
 * missing folder still returns 1 and names the path.
 */
#include "common/dib_bitmap.h"

#include "common/com_owners.h"
#include "tests/common/dib_builder.h"
#include "tests/common/picture_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

std::wstring TempPath(const std::wstring& name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// A medium holding exactly these bytes, as GetData hands a clipboard DIB over.
void FillMedium(win::unique_stgmedium& medium, const std::vector<unsigned char>& bytes)
{
    // put() hands out the owned STGMEDIUM for filling, so the wrapper releases the block when the
    // test ends.
    STGMEDIUM* filled = medium.put();
    filled->tymed = TYMED_HGLOBAL;
    // The block is asked for at the DIB's exact length, so a cut DIB gives a block that ends where
    // the cut does.
    filled->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // ASSERT_NE in a void helper returns only from the helper; the fatal failure still marks the
    // test failed.
    ASSERT_NE(filled->hGlobal, nullptr);
    void* data = GlobalLock(filled->hGlobal);
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(filled->hGlobal);
}

struct DibCase {
    const char* name;
    DibSpec spec;
};

void PrintTo(const DibCase& testCase, std::ostream* out) { *out << testCase.name; }

class SaveDibToFileTest : public ::testing::TestWithParam<DibCase> {};

TEST_P(SaveDibToFileTest, SavesThePixelsAsPng)
{
    const DibSpec& spec = GetParam().spec;
    // Each case writes its own dib_<name>.png. The names are ASCII, so widening them one char at a
    // time is enough.
    const std::wstring path = TempPath(L"dib_" + std::wstring(GetParam().name, GetParam().name + strlen(GetParam().name)) + L".png");
    DeleteFileW(path.c_str());
    win::unique_stgmedium medium;
    FillMedium(medium, MakeDib(spec));
    std::wstring result;

    // ASSERT stops the test here, so the file checks never run against a picture that was not
    // saved.
    ASSERT_EQ(SaveDibToFile(*medium, result, path), 1);

    EXPECT_EQ(result, path);
    EXPECT_TRUE(FileStartsWith(path, kPngSignature));
    // A negative height only marks top-down rows, so TopDown {24, 3, -4} must give a 3 x 4
    // picture.
    EXPECT_TRUE(PictureIs(path, static_cast<UINT>(spec.width), static_cast<UINT>(spec.height < 0 ? -spec.height : spec.height),
                          kDibRed, kDibGreen, kDibBlue));
    DeleteFileW(path.c_str());
}

// DibSpec fields in order are bit count, width, height, bit fields, colours used, core header and
// header size. For example, EightBitTwoColoursUsed {8, 6, 2, false, 2} has a 2-entry table instead
// of 256 entries.
INSTANTIATE_TEST_SUITE_P(
    Depths, SaveDibToFileTest,
    ::testing::Values(DibCase{"OneBit", {1, 13, 5}}, DibCase{"FourBit", {4, 7, 3}}, DibCase{"EightBit", {8, 5, 4}},
                      DibCase{"EightBitTwoColoursUsed", {8, 6, 2, false, 2}},
                      DibCase{"TwentyFourBit", {24, 5, 3}}, DibCase{"ThirtyTwoBit", {32, 4, 4}},
                      DibCase{"ThirtyTwoBitFields", {32, 6, 3, true}}, DibCase{"TopDown", {24, 3, -4}},
                      DibCase{"CoreHeader", {8, 5, 3, false, 0, true}},
                      DibCase{"V4HeaderEightBit", {8, 5, 3, false, 0, false, sizeof(BITMAPV4HEADER)}},
                      DibCase{"V5HeaderFourBit", {4, 7, 2, false, 0, false, sizeof(BITMAPV5HEADER)}},
                      DibCase{"V5HeaderTwoColoursUsed", {8, 6, 2, false, 2, false, sizeof(BITMAPV5HEADER)}},
                      DibCase{"V5HeaderBitFields", {32, 4, 3, true, 0, false, sizeof(BITMAPV5HEADER)}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedDibCase {
    const char* name;
    std::function<std::vector<unsigned char>()> make;
};

void PrintTo(const RefusedDibCase& testCase, std::ostream* out) { *out << testCase.name; }

// Takes the bytes by value and returns the first size of them.
std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Overwrites sizeof(Field) bytes at offset in a copy of the DIB.
template <typename Field>
std::vector<unsigned char> WithField(std::vector<unsigned char> bytes, size_t offset, Field value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
    return bytes;
}

// Offsets used below are BITMAPINFOHEADER fields: 0 biSize, 4 biWidth, 8 biHeight, 12 biPlanes, 32
// biClrUsed. ColourTableCut stops at 440 bytes, inside the 1064 bytes of header and 256-entry
// table.
const RefusedDibCase kRefusedDibs[] = {
    {"LastRowShort", [] { auto dib = MakeDib({24, 5, 3}); return Cut(dib, dib.size() - 1); }},
    {"HeaderCut", [] { return Cut(MakeDib({24, 5, 3}), 20); }},
    {"SizeFieldOnly", [] { return Cut(MakeDib({24, 5, 3}), 4); }},
    {"ColourTableCut", [] { return Cut(MakeDib({8, 5, 3}), 40 + 100 * 4); }},
    {"BitFieldMasksCut", [] { return Cut(MakeDib({32, 5, 3, true}), 40 + 8); }},
    // The masks are read from bytes 40 to 52, past a shorter header: the red one from the
    // header's end, the green one from the only pixel and the blue one from past the block.
    {"BitFieldMasksPastShortHeader",
     [] {
         // For a 1 x 1 picture at 32 bits with a 44-byte header, MakeDib writes no masks and the
         // block is 44 + 4 = 48 bytes, so the blue mask at 48 to 52 lies wholly past it.
         const auto dib = WithField<DWORD>(MakeDib({32, 1, 1, true, 0, false, 44}), 40, 0x00FF0000);
         return WithField<DWORD>(dib, 44, 0x0000FF00);
     }},
    {"HeaderLargerThanBlock", [] { return WithField<DWORD>(MakeDib({24, 5, 3}), 0, 4096); }},
    {"UnknownHeaderSize", [] { return WithField<DWORD>(MakeDib({24, 5, 3}), 0, 20); }},
    {"ColoursUsedBeyondBlock", [] { return WithField<DWORD>(MakeDib({8, 5, 3}), 32, 0x40000000); }},
    {"HeightBeyondBlock", [] { return WithField<LONG>(MakeDib({24, 5, 3}), 8, 0x7FFFFFFF); }},
    {"NegativeHeightBeyondBlock", [] { return WithField<LONG>(MakeDib({24, 5, 3}), 8, -0x7FFFFFFF - 1); }},
    {"WidthBeyondBlock", [] { return WithField<LONG>(MakeDib({32, 5, 3}), 4, 0x7FFFFFFF); }},
    {"ZeroWidth", [] { return WithField<LONG>(MakeDib({24, 5, 3}), 4, 0); }},
    {"TwoPlanes", [] { return WithField<WORD>(MakeDib({24, 5, 3}), 12, 2); }},
};

class SaveDibToFileRefusalTest : public ::testing::TestWithParam<RefusedDibCase> {};

TEST_P(SaveDibToFileRefusalTest, RefusesWithoutWriting)
{
    // One shared path serves every refusal case; it is deleted first so that FileExists reports
    // only what this call wrote.
    const std::wstring path = TempPath(L"dib_refused.png");
    DeleteFileW(path.c_str());
    win::unique_stgmedium medium;
    FillMedium(medium, GetParam().make());
    // result starts as a marker, so a refusal that still wrote to it is caught.
    std::wstring result = L"unchanged";

    EXPECT_EQ(SaveDibToFile(*medium, result, path), 0);

    EXPECT_EQ(result, L"unchanged");
    EXPECT_FALSE(FileExists(path));
}

INSTANTIATE_TEST_SUITE_P(Malformed, SaveDibToFileRefusalTest, ::testing::ValuesIn(kRefusedDibs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DibToBitmapTest, NullInputGivesNoBitmap)
{
    // A null pointer must give a null bitmap whatever size is passed.
    EXPECT_EQ(DibToBitmap(nullptr, 100), nullptr);
}

TEST(SaveDibToFileTest, UnwritablePathStillNamesThePath)
{
    // The folder in the path does not exist, so nothing can be written there. The call still
    // returns 1 and names the path.
    const std::wstring path = TempPath(L"no such folder\\dib.png");
    win::unique_stgmedium medium;
    FillMedium(medium, MakeDib({24, 2, 2}));
    std::wstring result;

    EXPECT_EQ(SaveDibToFile(*medium, result, path), 1);
    EXPECT_EQ(result, path);
    EXPECT_FALSE(FileExists(path));
}

} // namespace
