// ANSI text of the active code page, walked character by character: the second byte of a
// double-byte character (on code pages 932, 936, 949 and 950 it can be '\', '{' or '}') belongs to
// that character and is never taken for a character of its own.
#pragma once

#include <cstddef>
#include <string>

// The bytes (1 or 2) of the character that begins at `character`, with `remaining` bytes left in
// the text from there on (at least 1).
size_t AnsiCharLength(const char* character, size_t remaining);

// The position of the first character that is one of the single-byte `characters`; npos when
// there is none.
size_t AnsiFindFirstOf(const std::string& text, const char* characters);
