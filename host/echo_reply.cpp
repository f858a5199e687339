#include "host/echo_reply.h"

#include "host/callback_record.h"
#include "host/utility.h"

#include <array>
#include <climits>
#include <utility>

namespace {

const char* ReplyCommand(const std::string& text)
{
    return CUtility::HasVersion(text) ? "version" : "echo";
}

std::string MakeReply(const char* command, std::string content)
{
    CallBackStru reply;
    reply.command = command;
    reply.Content = std::move(content);
    // The page's text goes out as it came; the configured version in UTF-8, as in results.
    return RecordText(reply, kResultPrefix);
}

// What each byte of a Content adds to the reply, as the record's own writer gives it, so that
// the sizes agree with whatever it escapes. A double-byte character that the writer passes whole
// adds no more than its two bytes do alone.
const std::array<std::size_t, UCHAR_MAX + 1>& ContentByteSizes()
{
    static const std::array<std::size_t, UCHAR_MAX + 1> sizes = [] {
        std::array<std::size_t, UCHAR_MAX + 1> measured{};
        const std::size_t empty = MakeReply("echo", std::string()).size();
        for (std::size_t byte = 0; byte <= UCHAR_MAX; ++byte)
            measured[byte] =
                MakeReply("echo", std::string(1, static_cast<char>(byte))).size() - empty;
        return measured;
    }();
    return sizes;
}

} // namespace

std::string MakeEchoReply(std::string text)
{
    const char* command = ReplyCommand(text);
    return MakeReply(command, std::move(text));
}

std::size_t EchoReplySize(const std::string& text)
{
    std::size_t size = MakeReply(ReplyCommand(text), std::string()).size();
    const auto& byteSizes = ContentByteSizes();
    for (const char byte : text)
        size += byteSizes[static_cast<unsigned char>(byte)];
    return size;
}
