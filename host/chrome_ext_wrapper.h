// One native-messaging request of a browser extension: a length-prefixed JSON command on standard
// input, the result record the same way on standard output.
#pragma once

#include <windows.h>

#include <string>

// How long the reply waits for the engine's report before it goes out as the record stands.
constexpr DWORD kNativeReportTimeoutMs = 5 * 60 * 1000;

// The longest message the browsers take from a native host, in bytes of text as the frame's length
// counts them; a longer one makes the browser drop the connection and the page gets no reply.
constexpr size_t kNativeMessageMaxLength = 1024 * 1024;
// Info of a reply whose picture would pass that length: the picture is left out, and stays in its
// file at LocalPath.
constexpr char kPictureTooLargeInfo[] = "picture too large for one native message.";

class ChromeExtWrapper {
public:
    virtual ~ChromeExtWrapper() {}

    // One frame's text from standard input: a 32-bit little-endian length, then that many bytes.
    // Empty at the end of input, and when the input ends before the frame does.
    static std::string ReadMessage();
    // One frame holding the text on standard output, written unbuffered.
    static void WriteMessage(const std::string& text);
    // Reads, decodes and parses the request, captures, and writes the one reply; a picture that
    // would make it longer than kNativeMessageMaxLength is left out.
    static void Run();
};
