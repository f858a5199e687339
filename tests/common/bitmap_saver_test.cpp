/*
 * Checks that SaveBitmapToFile picks the file format from the path's extension, without regard to
 * case, and uses the given fallback format only when the extension names none. Each written file
 * is judged by its leading signature bytes. Each case draws a 24-bit gradient section with
 * MakeBitmap, saves it under the temp folder, reads the file back with ReadBytes and deletes it. A
 * refused save must return false and leave no file. After a successful save, the caller's bitmap
 * must still describe itself through GetObjectW.
 */
#include "common/bitmap_saver.h"

#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::wstring TempPath(const wchar_t* name)
{
    // GetTempPathW gives the folder with a trailing backslash, so the name is appended directly.
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    // A file that cannot be opened reads as no bytes, which then fails StartsWith.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

bool StartsWith(const std::vector<unsigned char>& bytes, const std::string& signature)
{
    // Checking the size first keeps memcmp from reading past a file shorter than the signature.
    return bytes.size() >= signature.size() &&
           std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// A small 24-bit section with a colour gradient.
win::unique_gdi_object MakeBitmap(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        // Rows are padded to whole 4-byte words: width 13 gives 312 bits, (312 + 31) / 32 = 10
        // words, or 40 bytes, so 7 rows fill 280 bytes.
        const int stride = ((width * 24 + 31) / 32) * 4;
        auto* bytes = static_cast<unsigned char*>(bits);
        for (int i = 0; i < stride * height; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7);
    }
    return win::unique_gdi_object(bitmap);
}

struct SaveCase {
    const char* name;
    const wchar_t* fileName;
    BitmapFileFormat fallback;
    const char* signature;
};

void PrintTo(const SaveCase& testCase, std::ostream* out) { *out << testCase.name; }

class SaveBitmapToFileTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveBitmapToFileTest, WritesTheFormatTheExtensionOrFallbackNames)
{
    const SaveCase& testCase = GetParam();
    const std::wstring path = TempPath(testCase.fileName);
    // Without this delete, a file left from an earlier run could let the signature check pass
    // without this save.
    DeleteFileW(path.c_str());
    win::unique_gdi_object bitmap = MakeBitmap(13, 7);
    ASSERT_TRUE(bitmap);

    ASSERT_TRUE(SaveBitmapToFile(static_cast<HBITMAP>(bitmap.get()), path, testCase.fallback));

    EXPECT_TRUE(StartsWith(ReadBytes(path), testCase.signature));
    // The caller still owns a live bitmap.
    BITMAP described = {};
    // GetObjectW returns the size it filled only for a live handle, so this fails if the save
    // destroyed the caller's bitmap.
    EXPECT_EQ(GetObjectW(bitmap.get(), sizeof(described), &described), static_cast<int>(sizeof(described)));
    DeleteFileW(path.c_str());
}

// UpperCasePngOverFallback shows that the extension wins over a fallback and is matched without
// regard to case. The last two rows take the fallback because the name has no extension or an
// unknown one.
INSTANTIATE_TEST_SUITE_P(
    Extensions, SaveBitmapToFileTest,
    ::testing::Values(SaveCase{"Png", L"saver_a.png", BitmapFileFormat::none, "\x89PNG\r\n\x1a\n"},
                      SaveCase{"UpperCasePngOverFallback", L"saver_b.PNG", BitmapFileFormat::jpeg, "\x89PNG\r\n\x1a\n"},
                      SaveCase{"Jpg", L"saver_c.jpg", BitmapFileFormat::none, "\xff\xd8\xff"},
                      SaveCase{"Jpeg", L"saver_d.jpeg", BitmapFileFormat::none, "\xff\xd8\xff"},
                      SaveCase{"Bmp", L"saver_e.bmp", BitmapFileFormat::none, "BM"},
                      SaveCase{"Gif", L"saver_f.gif", BitmapFileFormat::none, "GIF8"},
                      SaveCase{"NoExtensionTakesFallback", L"saver_g", BitmapFileFormat::jpeg, "\xff\xd8\xff"},
                      SaveCase{"UnknownExtensionTakesFallback", L"saver_h.unknown", BitmapFileFormat::png, "\x89PNG\r\n\x1a\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const wchar_t* fileName;
    bool withBitmap;
};

void PrintTo(const RefusedCase& testCase, std::ostream* out) { *out << testCase.name; }

class SaveBitmapToFileRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SaveBitmapToFileRefusalTest, WritesNothingWithoutEncoderOrBitmap)
{
    // A folder with a dot in its name lends no extension to the file inside it.
    CreateDirectoryW(TempPath(L"saver_dotted.png").c_str(), nullptr);
    const std::wstring path = TempPath(GetParam().fileName);
    DeleteFileW(path.c_str());
    win::unique_gdi_object bitmap = MakeBitmap(4, 4);

    // This call passes no fallback argument; the NullBitmap row has a known extension, so only the
    // missing bitmap can make it fail.
    EXPECT_FALSE(SaveBitmapToFile(GetParam().withBitmap ? static_cast<HBITMAP>(bitmap.get()) : nullptr, path));

    // INVALID_FILE_ATTRIBUTES means nothing exists at the path, so a refused save must not leave
    // even an empty file.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryW(TempPath(L"saver_dotted.png").c_str());
}

INSTANTIATE_TEST_SUITE_P(Refusals, SaveBitmapToFileRefusalTest,
                         ::testing::Values(RefusedCase{"NoExtensionNoFallback", L"saver_none", true},
                                           RefusedCase{"DottedFolderNoFallback", L"saver_dotted.png\\none", true},
                                           RefusedCase{"UnknownExtensionNoFallback", L"saver_x.unknown", true},
                                           RefusedCase{"NullBitmap", L"saver_y.png", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
