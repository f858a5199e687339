// Whole files to base64 text and back. Both functions work in process-wide buffers and switch
// the process-wide locale while opening, so they run one call at a time behind one lock.
#pragma once

#include <cstddef>
#include <string>

// Files up to this size are read and encoded in static buffers; larger ones use the heap.
constexpr std::size_t FILE_READ_BUFFER_SIZE = 0x600000;
// The text room for a file of FILE_READ_BUFFER_SIZE bytes (Base64TextBufferSize of it).
constexpr std::size_t BASE64_TEXT_BUFFER_SIZE = 0x835E58;

// The text in place of the base64 text when the file cannot be opened or is too large to encode.
constexpr char FILE_OPEN_FAILED_TEXT[] = "file open failed.";

// The text of the last ReadFileAsBase64 call; each call overwrites it.
extern std::string g_base64FileText;

// The room the encoder gets for a file of `size` bytes.
constexpr long long Base64TextBufferSize(long long size) { return size * 2 / 57 + size * 4 / 3 + 8; }

static_assert(Base64TextBufferSize(FILE_READ_BUFFER_SIZE) == BASE64_TEXT_BUFFER_SIZE);

// Returns g_base64FileText holding the file's base64 text, or FILE_OPEN_FAILED_TEXT when the
// file cannot be opened or its text would be too long to count. The reference stays valid only
// until the next call: copy the text first. Read errors of an opened file raise
// std::ios_base::failure.
const std::string& ReadFileAsBase64(std::wstring path);

// Writes the bytes decoded from `text` to the file, replacing it: 1 when written and closed, -1
// when the file cannot be opened for writing. Write errors raise std::ios_base::failure.
int WriteBase64ToFile(std::wstring path, std::string text);
