// Base64 text: the standard alphabet, '=' padding, no line breaks.
// The encoder and the table decoder are in both front ends; the buffer decoder only in the
// plug-in. The two decoders agree on well-formed text and each keeps its own rules for padding
// inside the text, characters outside the alphabet and lengths that are not a multiple of four.
#pragma once

#include <cstddef>
#include <string>

// The value of a character outside the alphabet in the table decoder.
constexpr unsigned char g_base64Invalid = 0xFF;

// Values of '+' (0x2B) through 'z' (0x7A), indexed by the character's code minus '+'.
constexpr std::size_t BASE64_DECODE_TABLE_SIZE = 'z' - '+' + 1;
extern const unsigned char g_base64DecodeTable[BASE64_DECODE_TABLE_SIZE];

// The longest input whose text length an int can still count.
constexpr int BASE64_ENCODE_MAX_LENGTH = 1610612733;

// Writes the text of `length` bytes and a NUL after it into `out`, which holds at least
// 4 * ceil(length / 3) + 1 bytes; returns the text's length. A length of 0 or less writes only
// the NUL and returns 0.
int Base64Encode(const unsigned char* data, char* out, int length);

// Decodes through g_base64DecodeTable; '=' in the third or fourth place of a group ends the
// decoding. Never fails: every character has some value.
std::string Base64Decode(const std::string& text);

#ifdef CAPTURE_PLUGIN_BUILD
// Decodes `length` characters of `text` (with a NUL at text[length]) into `out`, writing at most
// capacity - 1 bytes and a NUL after them; returns the number of bytes before the NUL.
int Base64DecodeToBuffer(char* out, std::size_t capacity, const char* text, std::size_t length);

// The buffer decoder's 8-bit value of one character.
unsigned char Base64DecodeChar(char character);
#endif
