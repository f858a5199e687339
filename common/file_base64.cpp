#include "common/file_base64.h"

#include "common/base64.h"

#include <fstream>
#include <locale>
#include <memory>
#include <mutex>
#include <stdexcept>

std::string g_base64FileText;

namespace {

// Kept for the life of the process so that pictures up to 6 MiB need no allocation.
char g_fileReadBuffer[FILE_READ_BUFFER_SIZE];
char g_base64TextBuffer[BASE64_TEXT_BUFFER_SIZE];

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

const std::string& EncodeInto(const char* bytes, char* text, long long size)
{
    const int length = Base64Encode(reinterpret_cast<const unsigned char*>(bytes), text, static_cast<int>(size));
    g_base64FileText.assign(text, static_cast<std::size_t>(length));
    return g_base64FileText;
}

} // namespace

const std::string& ReadFileAsBase64(std::wstring path)
{
    const std::lock_guard<std::mutex> guard(g_fileBase64Lock);
    g_base64FileText.clear();

    std::ifstream file;
    OpenWithUserLocale(file, path, std::ios_base::in | std::ios_base::binary);
    if (!file.is_open()) {
        g_base64FileText = FILE_OPEN_FAILED_TEXT;
        return g_base64FileText;
    }
    file.exceptions(EVERY_FAILURE);

    const std::streampos start = file.tellg();
    file.seekg(0, std::ios_base::end);
    const long long size = static_cast<long long>(file.tellg());
    if (size < 0)
        throw std::ios_base::failure("the file's size cannot be taken");
    // The encoder counts in an int: a file whose text it cannot count is refused unread.
    if (size > BASE64_ENCODE_MAX_LENGTH) {
        g_base64FileText = FILE_OPEN_FAILED_TEXT;
        return g_base64FileText;
    }
    file.seekg(start);

    const auto count = static_cast<std::size_t>(size);
    if (count <= FILE_READ_BUFFER_SIZE) {
        file.read(g_fileReadBuffer, static_cast<std::streamsize>(count));
        file.close();
        return EncodeInto(g_fileReadBuffer, g_base64TextBuffer, size);
    }
    const std::unique_ptr<char[]> bytes(new char[count]);
    file.read(bytes.get(), static_cast<std::streamsize>(count));
    file.close();
    const std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(Base64TextBufferSize(size))]);
    return EncodeInto(bytes.get(), text.get(), size);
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
