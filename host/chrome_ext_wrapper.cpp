#include "host/chrome_ext_wrapper.h"

#include "host/capture_wrapper.h"
#include "host/host_capture_record.h"
#include "host/locker.h"
#include "host/utility.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr DWORD kFrameLengthSize = 4;
constexpr DWORD kReadChunkSize = 64 * 1024;

// Reads up to `count` bytes, fewer only at the end of input. The handles carry bytes untranslated.
std::string ReadInput(HANDLE input, uint32_t count)
{
    std::string data;
    char chunk[kReadChunkSize];
    while (data.size() < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(count - data.size(), kReadChunkSize));
        DWORD read = 0;
        if (!ReadFile(input, chunk, wanted, &read, nullptr) || read == 0)
            break;
        data.append(chunk, read);
    }
    return data;
}

void WriteOutput(HANDLE output, const char* data, size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(output, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return;
        data += written;
        size -= written;
    }
}

// The result as the browser takes it: a picture too large for one message is left in its file.
std::string ReplyText()
{
    CLockMgr<CLocker> guard(g_locker);
    std::string text = SonvikCaptureWrapper::ResultText("");
    if (text.size() <= kNativeMessageMaxLength || g_captureResult.Content.empty())
        return text;
    g_captureResult.Content.clear();
    g_captureResult.Info = kPictureTooLargeInfo;
    return SonvikCaptureWrapper::ResultText("");
}

void WriteResult()
{
    ChromeExtWrapper::WriteMessage(ReplyText());
}

} // namespace

std::string ChromeExtWrapper::ReadMessage()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const std::string prefix = ReadInput(input, kFrameLengthSize);
    if (prefix.size() < kFrameLengthSize)
        return std::string();
    uint32_t length = 0;
    for (DWORD i = 0; i < kFrameLengthSize; ++i)
        length |= static_cast<uint32_t>(static_cast<unsigned char>(prefix[i])) << (8 * i);
    std::string text = ReadInput(input, length);
    // A frame cut short is no request: it is answered like an empty one.
    if (text.size() < length)
        return std::string();
    return text;
}

void ChromeExtWrapper::WriteMessage(const std::string& text)
{
    const uint32_t length = static_cast<uint32_t>(text.size());
    const char prefix[kFrameLengthSize] = {
        static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
        static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    WriteOutput(output, prefix, sizeof prefix);
    WriteOutput(output, text.data(), text.size());
}

void ChromeExtWrapper::Run()
{
    std::string text = ReadMessage();
    CUtility::DecodeCmdParam(text, false);
    if (text.size() < kMinCommandLength) {
        WriteResult();
        return;
    }
    {
        CLockMgr<CLocker> guard(g_locker);
        if (!g_captureParam.FromJsonText(text.c_str())) {
            WriteResult();
            return;
        }
    }
    SonvikCaptureWrapper::ApplyCaptureParam(g_captureParam);
    // The reply is the capture's caller: its report fills the record the reply is written from.
    {
        CLockMgr<CLocker> guard(g_locker);
        HostCaptures().Admit(EngineCaller::NativeReply(), GetTickCount64());
    }
    SonvikCaptureWrapper::DoCapture();
    // The page wants the engine's outcome, not the "capture error." placeholder of a capture
    // that is still running; an engine that never reports is answered after the time-out.
    SonvikCaptureWrapper::WaitForReport(EngineCaller::NativeReply(), kNativeReportTimeoutMs);
    WriteResult();
}
