/*
 * Tests GetClipboardContent, ParseQQRichEditFormat and HasClipboardImageExtension against the real
 * clipboard and against XML text. Each read case fills the clipboard through a ClipboardWriter and
 * ends the writer's scope so the clipboard is closed. It then reads the clipboard and checks the
 * returned text, the gif flag and, when the bitmap step saved a picture, the PNG at a fixed
 * temporary path; TearDown deletes that PNG and its folder. The cases pin which source wins when
 * several are offered, and which failures end the search. A memory test runs only when the
 * environment sets a data limit.
 */
#include "common/clipboard_reader.h"

#include "tests/common/clipboard_writer.h"
#include "tests/common/dib_builder.h"
#include "tests/common/picture_check.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;

// Format names given to PutRegistered. RegisterClipboardFormatW returns the same number for the
// same name, so the reader finds these blocks by these names.
const wchar_t kRichEditFormat[] = L"QQ_Unicode_RichEdit_Format";
const wchar_t kHtmlFormat[] = L"HTML Format";

// Joins the temporary folder from GetTempPathW, which ends in a backslash, with the name. If that
// call fails, the folder stays empty and the result is the bare name.
std::wstring TempPath(const std::wstring& name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Creates the clipboard_reader folder under the temporary folder, ignoring the failure when it
// already exists. It then names the PNG inside it that the bitmap step writes; TearDown removes
// both.
std::wstring BitmapPath()
{
    const std::wstring clipFolder = TempPath(L"clipboard_reader");
    CreateDirectoryW(clipFolder.c_str(), nullptr);
    return clipFolder + L"\\SonvikClipPicture.png";
}

// Builds a rich-edit block with the version in Info and one EditElement per pair, in order. For
// example, RichEdit(1001, {{1, "a.png"}}) gives an Info with version="1001" followed by one
// element with type="1" and filepath="a.png". Paths go in unescaped, so a case that needs entities
// writes them into the string itself.
std::string RichEdit(int version, std::initializer_list<std::pair<int, const char*>> elements)
{
    std::string xml = "<QQRichEditFormat><Info version=\"" + std::to_string(version) + "\"/>";
    for (const auto& element : elements)
        xml += "<EditElement type=\"" + std::to_string(element.first) + "\" filepath=\"" + element.second + "\"/>";
    return xml + "</QQRichEditFormat>";
}

// A DIB section of one colour; the clipboard takes it over.
win::unique_gdi_object MakeBitmap(int width, int height)
{
    // At 24 bits MakeDib writes no colour table and no masks, so the rows start right after the
    // 40-byte header.
    const std::vector<unsigned char> dib = MakeDib({24, width, height});
    void* bits = nullptr;
    // With no device context, the section is shaped by the header alone, and the rows are copied
    // into the bits it hands back. For 9 x 6 at 24 bits, each row takes (9*24+31)/32*4 = 28 bytes,
    // 168 in all.
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    if (bitmap)
        std::memcpy(bits, dib.data() + sizeof(BITMAPINFOHEADER), dib.size() - sizeof(BITMAPINFOHEADER));
    return win::unique_gdi_object(bitmap);
}

// Size of the bitmap that PutBitmap puts; cases that expect the bitmap step to save a picture
// check the PNG against these numbers.
const int kBitmapWidth = 9;
const int kBitmapHeight = 6;

bool PutBitmap(ClipboardWriter& clipboard)
{
    return clipboard.PutBitmap(MakeBitmap(kBitmapWidth, kBitmapHeight));
}

// Puts the packed DIB under CF_DIB exactly as MakeDib lays it out.
bool PutDib(ClipboardWriter& clipboard, const DibSpec& spec)
{
    const std::vector<unsigned char> dib = MakeDib(spec);
    return clipboard.PutBytes(CF_DIB, dib.data(), dib.size());
}

// Builds a CF_HDROP block. A DROPFILES header comes first, with pFiles pointing just past itself
// and fWide marking the names as UTF-16. Each name follows with its own NUL, and one more NUL ends
// the list, so a single name ends in two NULs.
std::vector<unsigned char> DropList(std::initializer_list<const wchar_t*> names)
{
    DROPFILES header = {};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::vector<unsigned char> list;
    Append(list, header);
    for (const wchar_t* name : names) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(name);
        list.insert(list.end(), bytes, bytes + (wcslen(name) + 1) * sizeof(wchar_t));
    }
    Append(list, L'\0');
    return list;
}

bool PutDropped(ClipboardWriter& clipboard, std::initializer_list<const wchar_t*> names)
{
    const std::vector<unsigned char> list = DropList(names);
    return clipboard.PutBytes(CF_HDROP, list.data(), list.size());
}

// One clipboard read. fill puts the sources and returns false if any put fails. result is the text
// expected back; an empty result means GetClipboardContent must return false.
struct ReadCase {
    const char* name;
    bool (*fill)(ClipboardWriter&);
    const wchar_t* result;  // null: the bitmap path
    bool isGif;
    // The picture written to the bitmap path, 0 x 0 when none is.
    UINT pictureWidth;
    UINT pictureHeight;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ReadCase& testCase, std::ostream* out) { *out << testCase.name; }

// The cases fix which source wins. A picture element in the rich-edit block comes first, an HTML
// picture beats a bitmap, and a dropped file counts only with a picture extension in its own name.
const ReadCase kReads[] = {
    {"RichEditTypeFiveAfterTypeTwo",
     [](ClipboardWriter& c) {
         // The type 2 element is passed over. The type 5 element wins over the later type 1 one
         // and sets isGif, so the first picture element in order decides.
         return c.PutRegistered(kRichEditFormat, RichEdit(1001, {{2, "C:\\notes\\a.txt"},
                                                                 {5, "C:\\faces\\wave.gif"},
                                                                 {1, "C:\\pics\\b.png"}}));
     },
     L"C:\\faces\\wave.gif", true, 0, 0},
    {"RichEditTypeOneFirst",
     [](ClipboardWriter& c) {
         // The type 1 element comes first, so its path is returned with isGif false even though a
         // type 5 follows.
         return c.PutRegistered(kRichEditFormat,
                                RichEdit(1001, {{3, "C:\\x.doc"}, {1, "C:\\pics\\b.png"}, {5, "C:\\w.gif"}}));
     },
     L"C:\\pics\\b.png", false, 0, 0},
    {"RichEditPathLineBreaksRemoved",
     [](ClipboardWriter& c) {
         // The &#13;&#10; and &#10; entities in the attribute become carriage returns and line
         // feeds. The expected path shows that the reader strips them from anywhere in the path.
         return c.PutRegistered(kRichEditFormat, RichEdit(1001, {{1, "C:\\pics&#13;&#10;\\b&#10;.png"}}));
     },
     L"C:\\pics\\b.png", false, 0, 0},
    {"RichEditUtf8Path",
     [](ClipboardWriter& c) {
         // The attribute's UTF-8 bytes must come back as the matching wide characters of the
         // expected path.
         return c.PutRegistered(kRichEditFormat, RichEdit(1001, {{1, "C:\\\xe5\x9b\xbe\\b.png"}}));
     },
     L"C:\\\u56fe\\b.png", false, 0, 0},
    {"RichEditWithoutPictureFallsToBitmap",
     [](ClipboardWriter& c) {
         // No element has a picture type, so the search goes on and the bitmap is saved. The
         // result is then the bitmap path, checked against the 9 x 6 size.
         return c.PutRegistered(kRichEditFormat, RichEdit(1001, {{2, "C:\\a.txt"}, {3, "C:\\b.doc"}})) &&
                PutBitmap(c);
     },
     nullptr, false, kBitmapWidth, kBitmapHeight},
    {"RichEditWithoutPictureFallsToHtml",
     [](ClipboardWriter& c) {
         return c.PutRegistered(kRichEditFormat, RichEdit(1001, {{2, "C:\\a.txt"}})) &&
                c.PutRegistered(kHtmlFormat, MakeHtmlFormat("<img src=\"file:///C:/pics/h.png\">"));
     },
     L"C:/pics/h.png", false, 0, 0},
    {"RichEditOtherVersionEndsSearch",
     [](ClipboardWriter& c) {
         // A version other than 1001 ends the read with false and an empty result. The bitmap
         // beside it is not saved, so no PNG may appear.
         return c.PutRegistered(kRichEditFormat, RichEdit(1000, {{1, "C:\\pics\\b.png"}})) && PutBitmap(c);
     },
     L"", false, 0, 0},
    {"RichEditNotXmlFallsToBitmap",
     [](ClipboardWriter& c) { return c.PutRegistered(kRichEditFormat, "not <xml") && PutBitmap(c); }, nullptr,
     false, kBitmapWidth, kBitmapHeight},
    {"HtmlPictureBesidePlainText",
     [](ClipboardWriter& c) {
         // Plain text offered beside the HTML does not stop the HTML picture from being taken.
         return c.PutRegistered(kHtmlFormat, MakeHtmlFormat("<p><img src=\"file:///C:/pics/c.png\"></p>")) &&
                c.PutText(L"plain");
     },
     L"C:/pics/c.png", false, 0, 0},
    {"HtmlPictureBeforeBitmap",
     [](ClipboardWriter& c) {
         return c.PutRegistered(kHtmlFormat, MakeHtmlFormat("<img src=\"file:///C:/pics/c.png\">")) && PutBitmap(c);
     },
     L"C:/pics/c.png", false, 0, 0},
    {"HtmlTextBesidePlainTextFallsToBitmap",
     [](ClipboardWriter& c) {
         // HTML without a picture is passed over when plain text is also offered, and the bitmap
         // is saved instead. HtmlTextAloneConverted shows that HTML alone is returned as its text,
         // with tags dropped.
         return c.PutRegistered(kHtmlFormat, MakeHtmlFormat("<p>words</p>")) && c.PutText(L"words") &&
                PutBitmap(c);
     },
     nullptr, false, kBitmapWidth, kBitmapHeight},
    {"HtmlTextAloneConverted",
     [](ClipboardWriter& c) { return c.PutRegistered(kHtmlFormat, MakeHtmlFormat("<p>two</p><p>words</p>")); },
     L"twowords", false, 0, 0},
    {"HtmlEmptyTextEndsSearch",
     [](ClipboardWriter& c) { return c.PutRegistered(kHtmlFormat, MakeHtmlFormat("<br>")) && PutBitmap(c); }, L"",
     false, 0, 0},
    {"BitmapSavedAsPng", [](ClipboardWriter& c) { return PutBitmap(c); }, nullptr, false, kBitmapWidth,
     kBitmapHeight},
    // The clipboard offers a bitmap made from a DIB as well, so these are saved by the bitmap
    // step; a malformed DIB that reaches the DIB step is refused (dib_bitmap_test).
    {"DibOneBit", [](ClipboardWriter& c) { return PutDib(c, {1, 11, 3}); }, nullptr, false, 11, 3},
    {"DibEightBit", [](ClipboardWriter& c) { return PutDib(c, {8, 5, 4}); }, nullptr, false, 5, 4},
    {"DibTwentyFourBit", [](ClipboardWriter& c) { return PutDib(c, {24, 7, 2}); }, nullptr, false, 7, 2},
    {"DibThirtyTwoBit", [](ClipboardWriter& c) { return PutDib(c, {32, 3, 5}); }, nullptr, false, 3, 5},
    {"DroppedPngInCapitals", [](ClipboardWriter& c) { return PutDropped(c, {L"C:\\Shots\\Photo.PNG"}); },
     L"C:\\Shots\\Photo.PNG", false, 0, 0},
    {"DroppedTwoFilesFirstCounts",
     [](ClipboardWriter& c) { return PutDropped(c, {L"C:\\a\\first.jpeg", L"C:\\a\\second.png"}); },
     L"C:\\a\\first.jpeg", false, 0, 0},
    {"DroppedTextFile", [](ClipboardWriter& c) { return PutDropped(c, {L"C:\\a\\notes.txt"}); }, L"", false, 0, 0},
    {"DroppedFileInDottedFolder", [](ClipboardWriter& c) { return PutDropped(c, {L"C:\\album.jpg\\photo"}); }, L"",
     false, 0, 0},
    {"DroppedListOffsetPastBlock",
     [](ClipboardWriter& c) {
         // Overwrites pFiles, the first DROPFILES field, with an offset 64 bytes past the block's
         // end. The case expects an empty result and a false return.
         std::vector<unsigned char> list = DropList({L"C:\\a\\b.png"});
         const DWORD pastEnd = static_cast<DWORD>(list.size() + 64);
         std::memcpy(list.data(), &pastEnd, sizeof(pastEnd));
         return c.PutBytes(CF_HDROP, list.data(), list.size());
     },
     L"", false, 0, 0},
    {"PlainTextOnly", [](ClipboardWriter& c) { return c.PutText(L"C:\\pics\\b.png"); }, L"", false, 0, 0},
    {"NothingOffered", [](ClipboardWriter&) { return true; }, L"", false, 0, 0},
};

// RemoveDirectoryW only removes an empty folder, so the PNG is deleted first.
class GetClipboardContentTest : public ::testing::TestWithParam<ReadCase> {
protected:
    void TearDown() override
    {
        const std::wstring bitmapPath = BitmapPath();
        DeleteFileW(bitmapPath.c_str());
        RemoveDirectoryW(bitmapPath.substr(0, bitmapPath.find_last_of(L'\\')).c_str());
    }
};

TEST_P(GetClipboardContentTest, ReadsTheFirstKindThatHits)
{
    const ReadCase& testCase = GetParam();
    const std::wstring bitmapPath = BitmapPath();
    // Clears the path first, so a PNG found after the read was written by this read and not left
    // by an earlier case.
    DeleteFileW(bitmapPath.c_str());
    {
        ClipboardWriter clipboard;
        ASSERT_TRUE(clipboard.ready());
        ASSERT_TRUE(testCase.fill(clipboard));
    }
    // A null result in the case stands for the bitmap path, which is only known at run time.
    const std::wstring expected = testCase.result ? testCase.result : bitmapPath;
    std::wstring result;
    // isGif starts true, so a case that expects false shows the call actually cleared it.
    bool isGif = true;

    // The return must be true exactly when a non-empty result is expected.
    EXPECT_EQ(GetClipboardContent(result, bitmapPath, isGif), !expected.empty());

    EXPECT_EQ(result, expected);
    EXPECT_EQ(isGif, testCase.isGif);
    // A picture width of 0 means the read must write nothing at the bitmap path.
    if (testCase.pictureWidth == 0) {
        EXPECT_FALSE(FileExists(bitmapPath));
        return;
    }
    // The saved file must be a PNG of the expected size, filled with the DIB's single colour.
    EXPECT_TRUE(FileStartsWith(bitmapPath, kPngSignature));
    EXPECT_TRUE(PictureIs(bitmapPath, testCase.pictureWidth, testCase.pictureHeight, kDibRed, kDibGreen, kDibBlue));
}

INSTANTIATE_TEST_SUITE_P(Kinds, GetClipboardContentTest, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// Set, to the limit in bytes, by the ctest entry that runs the memory test under a data limit.
const char kDataLimitVariable[] = "CLIPBOARD_READER_DATA_LIMIT";

// Reserves and commits the whole size in one call, then frees it; success means a block that large
// could still be had.
bool CanCommit(size_t bytes)
{
    void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory)
        return false;
    VirtualFree(memory, 0, MEM_RELEASE);
    return true;
}

TEST(GetClipboardContentMemoryTest, HtmlWhoseTextOutgrowsMemoryGivesNoData)
{
    // The variable holds the limit in bytes as a decimal number.
    const char* limit = std::getenv(kDataLimitVariable);
    if (!limit)
        GTEST_SKIP() << "runs under a data limit only, as a ctest entry of its own";
    // Without the limit this text would take the machine's memory, so make sure it holds.
    const size_t limitBytes = std::strtoull(limit, nullptr, 10);
    ASSERT_GT(limitBytes, 0u);
    // If twice the limit can still be committed, the limit is not in force, and the test stops
    // before putting text that could grow this large.
    ASSERT_FALSE(CanCommit(2 * limitBytes)) << "the data limit is not in force";
    // Each img tag repeats the one long source further on: a text of 10^10 characters.
    const size_t tags = 100000;
    const std::string fragment = [tags] {
        std::string html;
        for (size_t i = 0; i < tags; ++i)
            html += "<img>";
        return html + "<img src=\"" + std::string(100000, 'a') + "\">";
    }();
    // The block must not stay for the prefix's next clipboard reader: a host without the limit
    // would spend minutes building its text.
    struct EmptiedAtTheEnd {
        // Constructing a writer empties the clipboard, so the huge block goes away even when an
        // assertion returns early.
        ~EmptiedAtTheEnd() { ClipboardWriter emptied; }
    } emptiedAtTheEnd;
    {
        ClipboardWriter clipboard;
        ASSERT_TRUE(clipboard.ready());
        ASSERT_TRUE(clipboard.PutRegistered(kHtmlFormat, MakeHtmlFormat(fragment)));
    }
    std::wstring result;
    bool isGif = true;

    // The read must fail, with an empty result and isGif cleared, rather than build the whole
    // text.
    EXPECT_FALSE(GetClipboardContent(result, BitmapPath(), isGif));

    EXPECT_EQ(result, L"");
    EXPECT_FALSE(isGif);
}

// One call of ParseQQRichEditFormat. value is the expected return and isGif the expected flag
// after the call.
struct RichEditCase {
    const char* name;
    const wchar_t* xml;
    int value;
    const wchar_t* out;  // null: left untouched
    bool isGif;
};

void PrintTo(const RichEditCase& testCase, std::ostream* out) { *out << testCase.name; }

// VersionNotANumber returns 1 with out untouched. VersionWithLeadingSpace is accepted despite the
// space and trailing letters. NoPictureClearsOut returns 0 but empties out, while
// PictureWithoutPath returns 1 with out empty.
const RichEditCase kRichEdits[] = {
    {"NullText", nullptr, 0, nullptr, false},
    {"NotXml", L"<QQRichEditFormat>", 0, nullptr, false},
    {"OtherRoot", L"<Other><Info version=\"1001\"/><EditElement type=\"1\" filepath=\"a.png\"/></Other>", 0, nullptr,
     false},
    {"NoInfo", L"<QQRichEditFormat><EditElement type=\"1\" filepath=\"a.png\"/></QQRichEditFormat>", 0, nullptr,
     false},
    {"VersionNotANumber", L"<QQRichEditFormat><Info version=\"new\"/></QQRichEditFormat>", 1, nullptr, false},
    {"VersionWithLeadingSpace",
     L"<QQRichEditFormat><Info version=\" 1001x\"/><EditElement type=\"5\" filepath=\"a.gif\"/></QQRichEditFormat>",
     1, L"a.gif", true},
    {"NoPictureClearsOut",
     L"<QQRichEditFormat><Info version=\"1001\"/><EditElement type=\"4\" filepath=\"a.png\"/></QQRichEditFormat>", 0,
     L"", false},
    {"OtherElementsBetween",
     L"<QQRichEditFormat><Info version=\"1001\"/><EditElement type=\"2\"/><Other type=\"1\" filepath=\"o.png\"/>"
     L"<EditElement type=\"1\" filepath=\"e.png\"/></QQRichEditFormat>",
     1, L"e.png", false},
    {"NestedElementNotRead",
     L"<QQRichEditFormat><Info version=\"1001\"><EditElement type=\"1\" filepath=\"n.png\"/></Info>"
     L"</QQRichEditFormat>",
     0, L"", false},
    {"ElementNameCaseSensitive",
     L"<QQRichEditFormat><Info version=\"1001\"/><editelement type=\"1\" filepath=\"l.png\"/></QQRichEditFormat>", 0,
     L"", false},
    {"PictureWithoutPath",
     L"<QQRichEditFormat><Info version=\"1001\"/><EditElement type=\"1\"/></QQRichEditFormat>", 1, L"", false},
    {"InternalDtdRefused",
     L"<!DOCTYPE QQRichEditFormat [<!ENTITY file \"C:\\pics\\declared.png\">]>"
     L"<QQRichEditFormat><Info version=\"1001\"/><EditElement type=\"1\" filepath=\"&file;\"/></QQRichEditFormat>",
     0, nullptr, false},
};

// CoInitialize returns S_OK or S_FALSE here, both of which pass SUCCEEDED and both of which need
// the CoUninitialize in TearDown.
class ParseQQRichEditFormatTest : public ::testing::TestWithParam<RichEditCase> {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_P(ParseQQRichEditFormatTest, TakesTheFirstPictureElement)
{
    const RichEditCase& testCase = GetParam();
    // out starts as a marker, so the cases can tell a cleared string from one left alone.
    std::wstring out = L"untouched";
    bool isGif = true;

    EXPECT_EQ(ParseQQRichEditFormat(testCase.xml, out, isGif), testCase.value);

    // A null expected out means out must still hold the marker.
    EXPECT_EQ(out, testCase.out ? testCase.out : L"untouched");
    EXPECT_EQ(isGif, testCase.isGif);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ParseQQRichEditFormatTest, ::testing::ValuesIn(kRichEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// A DTD of its own beside the test, declaring the entity that the block's path refers to.
class ExternalDtdFile {
public:
    // Writes the entity declaration to a temporary DTD, replacing any earlier file. m_written
    // records whether the flush succeeded.
    ExternalDtdFile() : m_path(TempPath(L"rich_edit_entity.dtd"))
    {
        std::ofstream file(m_path.c_str(), std::ios::binary | std::ios::trunc);
        file << "<!ENTITY file \"C:\\pics\\declared.png\">";
        m_written = static_cast<bool>(file.flush());
    }
    ExternalDtdFile(const ExternalDtdFile&) = delete;
    ExternalDtdFile& operator=(const ExternalDtdFile&) = delete;
    // Deletes the file whether or not the write succeeded.
    ~ExternalDtdFile() { DeleteFileW(m_path.c_str()); }

    bool written() const { return m_written; }
    std::wstring url() const
    {
        std::wstring url = L"file:///" + m_path;
        std::replace(url.begin(), url.end(), L'\\', L'/');
        return url;
    }

private:
    std::wstring m_path;
    bool m_written = false;
};

TEST_F(ParseQQRichEditFormatTest, ExternalDtdRefused)
{
    ExternalDtdFile dtd;
    // Without the file on disk, a refusal would prove nothing, so the test stops here.
    ASSERT_TRUE(dtd.written());
    // The DOCTYPE names the DTD through SYSTEM. The declared path must never reach out, though
    // isGif is still cleared.
    const std::wstring xml = L"<!DOCTYPE QQRichEditFormat SYSTEM \"" + dtd.url() +
                             L"\"><QQRichEditFormat><Info version=\"1001\"/>"
                             L"<EditElement type=\"1\" filepath=\"&file;\"/></QQRichEditFormat>";
    std::wstring out = L"untouched";
    bool isGif = true;

    EXPECT_EQ(ParseQQRichEditFormat(xml.c_str(), out, isGif), 0);

    EXPECT_EQ(out, L"untouched");
    EXPECT_FALSE(isGif);
}

struct ExtensionCase {
    const wchar_t* name;
    bool picture;
};

class HasClipboardImageExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

// Only the text after the last dot of the last path part counts, in any case. So a.JPEG passes,
// while a.png.txt, a.pngx, a bare .png and C:\d.png\file all fail.
TEST_P(HasClipboardImageExtensionTest, ComparesTheLastExtensionWhole)
{
    EXPECT_EQ(HasClipboardImageExtension(GetParam().name), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(Names, HasClipboardImageExtensionTest,
                         ::testing::Values(ExtensionCase{L"a.jpg", true}, ExtensionCase{L"a.JPEG", true},
                                           ExtensionCase{L"C:\\x\\a.Bmp", true}, ExtensionCase{L"a.png", true},
                                           ExtensionCase{L"a.gif", true}, ExtensionCase{L".png", false},
                                           ExtensionCase{L"a.png.txt", false}, ExtensionCase{L"a.pngx", false},
                                           ExtensionCase{L"a.jp", false}, ExtensionCase{L"a", false},
                                           ExtensionCase{L"", false}, ExtensionCase{L"C:\\d.png\\file", false}));

} // namespace
