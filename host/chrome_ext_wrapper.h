// One native-messaging request of a browser extension: a length-prefixed JSON command on standard
// input, the result record the same way on standard output.
#pragma once

#include <windows.h>

#include <string>

// How long the reply waits for the engine's report before it goes out as the record stands.
constexpr DWORD kNativeReportTimeoutMs = 5 * 60 * 1000;

class ChromeExtWrapper {
public:
    virtual ~ChromeExtWrapper() {}

    // One frame's text from standard input: a 32-bit little-endian length, then that many bytes.
    // Empty at the end of input, and when the input ends before the frame does.
    static std::string ReadMessage();
    // One frame holding the text on standard output, written unbuffered.
    static void WriteMessage(const std::string& text);
    // Reads, decodes and parses the request, captures, and writes the one reply.
    static void Run();
};
