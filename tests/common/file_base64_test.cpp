/*
 * Tests the routines that turn a file into Base64 text and back: ReadFileAsBase64 fills the shared
 * g_base64FileText and returns a reference to it, ReadFileAsBase64Into fills the caller's string
 * instead, and WriteBase64ToFile decodes text into a file's bytes. Each test works in a fresh
 * folder made by the fixture. The expected text always comes from calling Base64Encode directly,
 * so reads are checked against the encoder itself. Cases cover sizes around FILE_READ_BUFFER_SIZE,
 * the "file open failed." text, exceptions after a successful open, shared handles, locale names,
 * threads and files too large to encode.
 */
#include "common/file_base64.h"

#include "common/base64.h"
#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <locale>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same seed always gives the same bytes, so a failing size reproduces exactly; each byte is
// the low eight bits of one generator output.
std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string EncoderText(const std::string& bytes)
{
    // Four characters for every started group of three bytes, plus one spare: 4 bytes give (4 + 2)
    // / 3 = 2 groups, so 8 characters and 9 slots.
    std::vector<char> text(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), text.data(),
                                    static_cast<int>(bytes.size()));
    // Only the length the encoder reports is kept, so the spare slot never reaches the expected
    // text.
    return std::string(text.data(), static_cast<std::size_t>(length));
}

std::string FileBytes(const fs::path& path)
{
    // Binary mode keeps every byte as written, including CR and LF, so the comparison with the
    // original bytes is exact.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    // Truncating matters when a test rewrites a file with shorter content: without it, old bytes
    // would remain past the new end.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

win::unique_file OpenShared(const fs::path& path, DWORD access, DWORD creation)
{
    // Sharing read and write lets the test keep this handle open while the code under test opens
    // the same file.
    return win::unique_file(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        creation, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Every test works in a folder of its own under the prefix's temporary folder.
class FileBase64Test : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests carry a slash in their suite and test names; replacing it keeps the
        // folder one level deep.
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id keeps folders of test runs in parallel processes apart.
        m_folder = fs::temp_directory_path() / ("file_base64_" + std::to_string(GetCurrentProcessId()) + "_" + name);
        // Leftovers of an earlier run are removed first, because create_directories returns false
        // for a folder that already exists and the assertion would fail.
        fs::remove_all(m_folder);
        ASSERT_TRUE(fs::create_directories(m_folder));
    }

    void TearDown() override
    {
        // The error_code form keeps a file still held open from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path File(const std::wstring& name) const { return m_folder / name; }

    fs::path m_folder;
};

TEST_F(FileBase64Test, EmptyFileGivesEmptyText)
{
    WriteFileBytes(File(L"empty.png"), "");
    const std::string& text = ReadFileAsBase64(File(L"empty.png").wstring());
    EXPECT_EQ(text, "");
    // The returned reference is the shared text itself, not a copy of it.
    EXPECT_EQ(&text, &g_base64FileText);
}

TEST_F(FileBase64Test, MissingFileOrFolderGivesOpenFailedWithoutException)
{
    // A missing file, a file in a missing folder, and the test's folder itself all give the same
    // text.
    for (const fs::path& path : {File(L"missing.png"), File(L"no folder") / L"missing.png", m_folder}) {
        std::string text;
        EXPECT_NO_THROW(text = ReadFileAsBase64(path.wstring()));
        EXPECT_EQ(text, "file open failed.");
        // Seventeen characters shows that no terminating NUL is stored in the text.
        EXPECT_EQ(text.size(), 17u);
    }
}

class FileBase64SizeTest : public FileBase64Test, public testing::WithParamInterface<std::size_t> {};

TEST_P(FileBase64SizeTest, TextIsTheEncodersTextOfTheWholeFile)
{
    // The size doubles as the seed, so every size gets its own bytes.
    const std::string bytes = RandomBytes(GetParam(), static_cast<unsigned>(GetParam()));
    WriteFileBytes(File(L"picture.png"), bytes);
    EXPECT_EQ(ReadFileAsBase64(File(L"picture.png").wstring()), EncoderText(bytes));
    // Prefilled content checks that the call replaces the caller's text entirely rather than
    // appending to it.
    std::string text = "what the text held";
    ReadFileAsBase64Into(File(L"picture.png").wstring(), text);
    EXPECT_EQ(text, EncoderText(bytes));
}

// Around the size of the pieces the file is read in, and several pieces, whole or begun.
INSTANTIATE_TEST_SUITE_P(Sizes, FileBase64SizeTest,
    testing::Values(1, 2, 3, 4, 1000, FILE_READ_BUFFER_SIZE - 1, FILE_READ_BUFFER_SIZE, FILE_READ_BUFFER_SIZE + 1,
                    2 * FILE_READ_BUFFER_SIZE, 2 * FILE_READ_BUFFER_SIZE + 1, 3 * FILE_READ_BUFFER_SIZE + 2));

// A large picture's text takes one allocation, of its own size, and only the caller's text holds it.
TEST_F(FileBase64Test, TextReadIntoTheCallersTextIsSizedOnceAndNotShared)
{
    // Reading the small file first leaves "Zm9v" in the shared text, so any later change there
    // would show that the Into call went through it.
    WriteFileBytes(File(L"small.png"), "foo");
    WriteFileBytes(File(L"large.png"), RandomBytes(3 * FILE_READ_BUFFER_SIZE + 2, 5));
    ReadFileAsBase64(File(L"small.png").wstring());
    std::string text;
    ReadFileAsBase64Into(File(L"large.png").wstring(), text);
    // 3 * FILE_READ_BUFFER_SIZE + 2 bytes are FILE_READ_BUFFER_SIZE + 1 groups of three (the last
    // one partial), hence four characters each.
    EXPECT_EQ(text.size(), 4 * FILE_READ_BUFFER_SIZE + 4);
    // Capacity equal to size shows the text was sized once for the whole result, not grown piece
    // by piece.
    EXPECT_EQ(text.capacity(), text.size());
    EXPECT_EQ(g_base64FileText, "Zm9v");
}

TEST_F(FileBase64Test, TextReadIntoTheCallersTextSaysWhenTheFileCannotBeOpened)
{
    std::string text = "what the text held";
    ReadFileAsBase64Into(File(L"missing.png").wstring(), text);
    EXPECT_EQ(text, "file open failed.");
}

TEST_F(FileBase64Test, EachCallOverwritesTheSharedResult)
{
    WriteFileBytes(File(L"first.png"), "first picture");
    WriteFileBytes(File(L"second.png"), "second");
    const std::string& first = ReadFileAsBase64(File(L"first.png").wstring());
    EXPECT_EQ(first, EncoderText("first picture"));
    const std::string& second = ReadFileAsBase64(File(L"second.png").wstring());
    // Both calls return the same object, so a reference kept from the first call sees every later
    // result, including the failure text.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, EncoderText("second"));
    ReadFileAsBase64(File(L"missing.png").wstring());
    EXPECT_EQ(first, "file open failed.");
}

TEST_F(FileBase64Test, WriteThenReadGivesTheSameText)
{
    // Five bytes past one read piece, so the round trip crosses a piece boundary.
    const std::string bytes = RandomBytes(FILE_READ_BUFFER_SIZE + 5, 3);
    WriteFileBytes(File(L"source.png"), bytes);
    const std::string text = ReadFileAsBase64(File(L"source.png").wstring());

    // One means success; the text read back is decoded into a new file.
    EXPECT_EQ(WriteBase64ToFile(File(L"copy.png").wstring(), text), 1);
    EXPECT_EQ(FileBytes(File(L"copy.png")), bytes);
    EXPECT_EQ(ReadFileAsBase64(File(L"copy.png").wstring()), text);
}

TEST_F(FileBase64Test, WriteReplacesAnExistingFile)
{
    WriteFileBytes(File(L"sonvik_watermark.png"), RandomBytes(5000, 9));
    // "Zm9vYmFy" decodes to "foobar"; the 5000 older bytes must be gone, not just overwritten at
    // the start.
    EXPECT_EQ(WriteBase64ToFile(File(L"sonvik_watermark.png").wstring(), "Zm9vYmFy"), 1);
    EXPECT_EQ(FileBytes(File(L"sonvik_watermark.png")), "foobar");
}

TEST_F(FileBase64Test, TextWithoutBytesTruncatesTheFile)
{
    WriteFileBytes(File(L"picture.png"), "old content");
    // Text with no bytes still succeeds and leaves an existing, empty file.
    EXPECT_EQ(WriteBase64ToFile(File(L"picture.png").wstring(), ""), 1);
    EXPECT_TRUE(fs::exists(File(L"picture.png")));
    EXPECT_EQ(fs::file_size(File(L"picture.png")), 0u);
}

TEST_F(FileBase64Test, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    const fs::path path = File(L"no folder") / L"picture.png";
    // Minus one means failure, and the missing folder is not created on the way.
    EXPECT_EQ(WriteBase64ToFile(path.wstring(), "Zm9v"), -1);
    EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST_F(FileBase64Test, PathsOutsideTheAnsiCodePageWork)
{
    // A wide path with characters outside the ANSI code page, which only a wide-character open can
    // reach.
    const fs::path path = File(L"\x4E2D\x6587 \x0416.png");
    // The padded text "Zm9vYmE=" decodes to the five bytes "fooba".
    EXPECT_EQ(WriteBase64ToFile(path.wstring(), "Zm9vYmE="), 1);
    EXPECT_EQ(FileBytes(path), "fooba");
    EXPECT_EQ(ReadFileAsBase64(path.wstring()), "Zm9vYmE=");
}

TEST_F(FileBase64Test, FilesOpenByOthersCanBeReadAndWritten)
{
    WriteFileBytes(File(L"held.png"), "foo");
    // This handle stays open, with read and write access, for the whole test, so the code under
    // test must share both.
    const win::unique_file writer = OpenShared(File(L"held.png"), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(writer);
    EXPECT_EQ(ReadFileAsBase64(File(L"held.png").wstring()), "Zm9v");
    EXPECT_EQ(WriteBase64ToFile(File(L"held.png").wstring(), "YmFy"), 1);
    EXPECT_EQ(ReadFileAsBase64(File(L"held.png").wstring()), "YmFy");
}

// A pipe opens like a file but cannot seek: the size cannot be taken. One reader at a time.
std::wstring PipeName()
{
    // A per-process pipe name keeps parallel test runs from meeting on the same pipe.
    return L"\\\\.\\pipe\\file_base64_" + std::to_wstring(GetCurrentProcessId());
}

win::unique_file OutboundPipe(const std::wstring& name)
{
    // The server end only writes and allows one instance; the code under test opens the client end
    // by name.
    return win::unique_file(
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
}

TEST_F(FileBase64Test, FailureOfAnOpenedFileRaisesAndLeavesEmptyText)
{
    const std::wstring pipeName = PipeName();
    const win::unique_file pipe = OutboundPipe(pipeName);
    ASSERT_TRUE(pipe);
    WriteFileBytes(File(L"before.png"), "foo");
    // The shared text holds "Zm9v" before the failure, so the check below shows the failure
    // cleared it.
    ReadFileAsBase64(File(L"before.png").wstring());
    const std::string localeBefore = std::locale().name();

    // Opening the pipe succeeds, so the failure comes later and is raised as an exception instead
    // of giving the open-failed text.
    EXPECT_THROW(ReadFileAsBase64(pipeName), std::ios_base::failure);
    EXPECT_EQ(g_base64FileText, "");
    // The global locale must come back as it was even when the read throws.
    EXPECT_EQ(std::locale().name(), localeBefore);
    // A failure leaves nothing behind that stops the next read.
    EXPECT_EQ(ReadFileAsBase64(File(L"before.png").wstring()), "Zm9v");
}

TEST_F(FileBase64Test, FailureOfAnOpenedFileLeavesTheCallersTextEmpty)
{
    const win::unique_file pipe = OutboundPipe(PipeName());
    ASSERT_TRUE(pipe);
    std::string text = "what the text held";
    EXPECT_THROW(ReadFileAsBase64Into(PipeName(), text), std::ios_base::failure);
    // The caller's earlier content is gone too, not only replaced on success.
    EXPECT_EQ(text, "");
}

// The runtime builds no locale for most names the environment may hold: opening must not
// depend on it, and the global locale is the one from before the call.
class FileBase64LocaleTest : public FileBase64Test, public testing::WithParamInterface<const char*> {};

TEST_P(FileBase64LocaleTest, OpensWhateverTheEnvironmentsLocaleName)
{
    const char* saved = std::getenv("LANG");
    // getenv may return null; an empty saved value then stands for a missing variable.
    const std::string savedLang = saved ? saved : "";
    // _putenv_s changes the process environment the runtime sees, so the code under test finds
    // this name.
    _putenv_s("LANG", GetParam());
    const std::string localeBefore = std::locale().name();
    // Both the C++ global locale and the C runtime's locale are recorded, since either could be
    // changed by opening a file.
    const std::string runtimeLocaleBefore = std::setlocale(LC_ALL, nullptr);

    EXPECT_EQ(WriteBase64ToFile(File(L"picture.png").wstring(), "Zm9v"), 1);
    EXPECT_EQ(ReadFileAsBase64(File(L"picture.png").wstring()), "Zm9v");
    EXPECT_EQ(std::locale().name(), localeBefore);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), runtimeLocaleBefore);
    // Setting the variable to an empty value removes it, which restores the state when LANG was
    // unset.
    _putenv_s("LANG", savedLang.c_str());
}

INSTANTIATE_TEST_SUITE_P(Names, FileBase64LocaleTest, testing::Values("", "C", "en_US.UTF-8", "de_DE"));

// Calls from several threads take turns: the last text is whole, and every file is written.
TEST_F(FileBase64Test, CallsFromSeveralThreadsDoNotMix)
{
    // Four files of one MiB each, read by four threads and written by four others, eight calls per
    // thread.
    constexpr int THREADS = 4;
    constexpr int CALLS = 8;
    std::vector<std::string> texts;
    for (int index = 0; index < THREADS; ++index) {
        const std::string bytes = RandomBytes(1 << 20, 100 + index);
        WriteFileBytes(File(L"read" + std::to_wstring(index) + L".png"), bytes);
        // The expected text of each file is taken before any thread starts, so the threads only
        // share read-only data besides the routines under test.
        texts.push_back(EncoderText(bytes));
    }
    std::vector<std::thread> threads;
    for (int index = 0; index < THREADS; ++index) {
        threads.emplace_back([this, index] {
            for (int call = 0; call < CALLS; ++call)
                ReadFileAsBase64(File(L"read" + std::to_wstring(index) + L".png").wstring());
        });
        // Writer threads capture texts by reference, which holds because every thread is joined
        // before texts goes out of scope.
        threads.emplace_back([this, index, &texts] {
            for (int call = 0; call < CALLS; ++call)
                WriteBase64ToFile(File(L"write" + std::to_wstring(index) + L".png").wstring(), texts[index]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // The final shared text must equal one whole text; pieces from two reads mixed together would
    // match none.
    EXPECT_NE(std::find(texts.begin(), texts.end(), g_base64FileText), texts.end());
    // Each written file, encoded again, must equal the text it was written from.
    for (int index = 0; index < THREADS; ++index)
        EXPECT_EQ(EncoderText(FileBytes(File(L"write" + std::to_wstring(index) + L".png"))), texts[index]);
}

// Sparse files: their size is set without writing their bytes.
class FileBase64TooLargeTest : public FileBase64Test, public testing::WithParamInterface<long long> {};

TEST_P(FileBase64TooLargeTest, FileWhoseTextAnIntCannotCountIsRefusedUnread)
{
    const fs::path path = File(L"huge.png");
    {
        // CREATE_NEW fails if the file exists, so each parameter starts from a new file.
        const win::unique_file file = OpenShared(path, GENERIC_WRITE, CREATE_NEW);
        ASSERT_TRUE(file);
        LARGE_INTEGER size;
        size.QuadPart = GetParam();
        // Moving the file pointer past the end and setting the end there grows the file to that
        // length without writing any bytes.
        ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file.get()));
    }
    // The file opens but is refused, and the caller gets the same text as for a file that cannot
    // be opened.
    EXPECT_EQ(ReadFileAsBase64(path.wstring()), "file open failed.");
    // The file still has the size it was given, so the refusal changed nothing on disk.
    EXPECT_EQ(static_cast<long long>(fs::file_size(path)), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileBase64TooLargeTest,
    testing::Values(BASE64_ENCODE_MAX_LENGTH + 1LL, 0x80000000LL, 0x100000001LL));

} // namespace
