/*
 * Checks, case by case, which extension ClipboardCopyExtension gives a copied clipboard picture.
 * The gif flag forces .gif. A dot in the file name itself keeps its extension, case included. A
 * dot only in a folder name, or a name that is nothing but an extension, falls back to .jpg.
 */
#include "common/clipboard_copy.h"

#include <gtest/gtest.h>

namespace {

struct CopyExtensionCase {
    const wchar_t* path;
    bool isGif;
    const wchar_t* extension;
};

class ClipboardCopyExtensionTest : public ::testing::TestWithParam<CopyExtensionCase> {};

TEST_P(ClipboardCopyExtensionTest, TheCopyTakesTheExtensionOfTheFileNamesOwnDot)
{
    const CopyExtensionCase& c = GetParam();
    EXPECT_EQ(ClipboardCopyExtension(c.path, c.isGif), c.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardCopyExtensionTest,
    ::testing::Values(CopyExtensionCase{L"C:\\pics\\shot%20one.PNG", false, L".PNG"},
                      CopyExtensionCase{L"C:\\pics.v2\\shot%20one", false, L".jpg"},
                      CopyExtensionCase{L"C:/pics.v2/shot%20one", false, L".jpg"},
                      CopyExtensionCase{L"C:\\a.b\\c.d\\x%41.bmp", false, L".bmp"},
                      CopyExtensionCase{L".hidden", false, L".jpg"},
                      CopyExtensionCase{L"C:\\pics\\moving.png", true, L".gif"}));

} // namespace
