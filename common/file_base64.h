// Whole files to base64 text and back. Both functions work in process-wide buffers and switch
// the process-wide locale while opening, so they run one call at a time behind one lock.
#pragma once

#include <cstddef>
#include <string>

// A file is read and encoded this many bytes at a time, straight into its text: a whole multiple
// of three, so that no piece but the last ends in padding.
constexpr std::size_t FILE_READ_BUFFER_SIZE = 0x600000;
static_assert(FILE_READ_BUFFER_SIZE % 3 == 0);

// The text in place of the base64 text when the file cannot be opened or is too large to encode.
constexpr char FILE_OPEN_FAILED_TEXT[] = "file open failed.";

// The text of the last ReadFileAsBase64 call; each call overwrites it.
extern std::string g_base64FileText;

// Returns g_base64FileText holding the file's base64 text, or FILE_OPEN_FAILED_TEXT when the
// file cannot be opened or its text would be too long to count. The reference stays valid only
// until the next call: copy the text first. Read errors of an opened file raise
// std::ios_base::failure.
const std::string& ReadFileAsBase64(std::wstring path);

// The same text, put into `text` in place of what it held: the text is sized once and the file
// encoded into it a piece at a time, so that a large picture takes no more memory than its text.
// Raises what ReadFileAsBase64 raises, and std::bad_alloc when the text does not fit in memory;
// `text` is then empty.
void ReadFileAsBase64Into(const std::wstring& path, std::string& text);

// Writes the bytes decoded from `text` to the file, replacing it: 1 when written and closed, -1
// when the file cannot be opened for writing. Write errors raise std::ios_base::failure.
int WriteBase64ToFile(std::wstring path, std::string text);
