// Replacing every occurrence of a text, from left to right, the search resuming after the
// inserted text, so that a replacement never takes part in a later match. Narrow and wide
// strings alike.
#pragma once

#include <cstddef>
#include <string>

// charLength(character, remaining): the units of the character that begins at character (with
// remaining units left from there, at least 1); an occurrence counts only where a character
// begins. Null arguments and an empty search text change nothing.
template <typename Char, typename CharLength>
void ReplaceEveryOccurrence(std::basic_string<Char>& text, const Char* search,
                            const Char* replacement, CharLength charLength)
{
    using Text = std::basic_string<Char>;
    // An empty search text would match at every position and never end.
    if (!search || !replacement || !*search)
        return;
    const size_t searchLength = Text::traits_type::length(search);
    size_t hit = text.find(search, 0, searchLength);
    if (hit == Text::npos)
        return;
    // Built anew: replacing in place would move the whole rest of the text once per occurrence.
    Text replaced;
    replaced.reserve(text.size());
    size_t copied = 0;
    size_t next = 0;
    for (; hit != Text::npos; hit = text.find(search, next, searchLength)) {
        while (next < hit)
            next += charLength(&text[next], text.size() - next);
        if (next != hit)
            continue;
        replaced.append(text, copied, hit - copied);
        replaced.append(replacement);
        copied = next = hit + searchLength;
    }
    replaced.append(text, copied, Text::npos);
    text.swap(replaced);
}
