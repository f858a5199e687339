#include "common/file_base64.h"

#include "common/base64.h"

#include <algorithm>
#include <fstream>
#include <locale>
#include <mutex>
#include <stdexcept>

std::string g_base64FileText;

namespace {

// Kept for the life of the process: reading a picture allocates nothing but its text.
char g_fileReadBuffer[FILE_READ_BUFFER_SIZE];

// Guards the buffers, g_base64FileText and the locale switch: one call at a time per process.
std::mutex g_fileBase64Lock;

constexpr std::ios_base::iostate EVERY_FAILURE =
    std::ios_base::badbit | std::ios_base::failbit | std::ios_base::eofbit;

// The runtime cannot build every locale name the environment may hold; the file is then opened
// under the current global locale instead of failing.
std::locale UserDefaultLocale()
{
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale();
    }
}

// Opens with the user's default locale as the global one and puts the previous one back.
template <typename Stream>
void OpenWithUserLocale(Stream& stream, const std::wstring& path, std::ios_base::openmode mode)
{
    const std::locale previous = std::locale::global(UserDefaultLocale());
    stream.open(path.c_str(), mode);
    std::locale::global(previous);
}

// The length of the text of `size` bytes: four characters for every three bytes begun.
std::size_t Base64TextLength(std::size_t size) { return (size + 2) / 3 * 4; }

// Reads the open file's `size` bytes a piece at a time, each encoded into its place in `text`.
void EncodeFileInto(std::ifstream& file, std::size_t size, std::string& text)
{
    text.resize(Base64TextLength(size));
    char* out = text.data();
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(size - done, FILE_READ_BUFFER_SIZE);
        file.read(g_fileReadBuffer, static_cast<std::streamsize>(piece));
        // The NUL written after each piece goes where the next one begins, the last one on the
        // string's own terminator.
        out += Base64Encode(reinterpret_cast<const unsigned char*>(g_fileReadBuffer), out,
                            static_cast<int>(piece));
        done += piece;
    }
    file.close();
}

} // namespace

const std::string& ReadFileAsBase64(std::wstring path)
{
    ReadFileAsBase64Into(path, g_base64FileText);
    return g_base64FileText;
}

void ReadFileAsBase64Into(const std::wstring& path, std::string& text)
{
    const std::lock_guard<std::mutex> guard(g_fileBase64Lock);
    text.clear();

    std::ifstream file;
    OpenWithUserLocale(file, path, std::ios_base::in | std::ios_base::binary);
    if (!file.is_open()) {
        text = FILE_OPEN_FAILED_TEXT;
        return;
    }
    file.exceptions(EVERY_FAILURE);

    const std::streampos start = file.tellg();
    file.seekg(0, std::ios_base::end);
    const long long size = static_cast<long long>(file.tellg());
    if (size < 0)
        throw std::ios_base::failure("the file's size cannot be taken");
    // The encoder counts in an int: a file whose text it cannot count is refused unread.
    if (size > BASE64_ENCODE_MAX_LENGTH) {
        text = FILE_OPEN_FAILED_TEXT;
        return;
    }
    file.seekg(start);
    try {
        EncodeFileInto(file, static_cast<std::size_t>(size), text);
    } catch (...) {
        // Nothing of a text read only in part is kept.
        text.clear();
        throw;
    }
}

int WriteBase64ToFile(std::wstring path, std::string text)
{
    const std::lock_guard<std::mutex> guard(g_fileBase64Lock);
    const std::string bytes = Base64Decode(text);

    std::ofstream file;
    OpenWithUserLocale(file, path, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    if (!file.is_open())
        return -1;
    file.exceptions(EVERY_FAILURE);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return 1;
}
