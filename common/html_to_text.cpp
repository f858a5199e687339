/*
 * Turns the clipboard's HTML block into plain text. ParseHtmlFormat reads the StartFragment and
 * EndFragment offsets, takes the bytes between them up to any NUL, and converts them from UTF-8.
 * It declines the fragment when the clipboard also offers plain text and the fragment holds no
 * image. HtmlToText walks the fragment one character at a time and hands each tag name to
 * HtmlOnStartTag or HtmlOnEndTag, which add line breaks, tabs or image sources to the text. Text
 * inside script and style is dropped, as are the source's own tabs and line breaks, and a few
 * entities are decoded at the end. HtmlImageSourceSearch carries one cached src search across the
 * tags of a single walk.
 */
#include "common/html_to_text.h"

#include "common/text_convert.h"
#include "common/utf8_text.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

namespace {

// Names are matched as prefixes of the tag text, so "p" also matches "pre" and "param".
const wchar_t* const g_htmlBlockStartTags[] = {L"p",  L"h1", L"h2", L"h3",    L"h4",
                                               L"h5", L"h6", L"ul", L"ol",    L"menu",
                                               L"dl", L"dir", L"table", L"address", L"blockquote"};
const wchar_t* const g_htmlParagraphEndTags[] = {L"p", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6"};
const wchar_t* const g_htmlBlockEndTags[] = {L"div",     L"li",      L"dt",      L"dd",
                                             L"legend",  L"caption", L"address", L"blockquote"};
const wchar_t* const g_htmlCellEndTags[] = {L"th", L"td"};
const wchar_t* const g_htmlSkippedTags[] = {L"script", L"style"};

struct HtmlEntity {
    const wchar_t* entity;
    const wchar_t* replacement;
};

// "&amp;" goes last, so that "&amp;lt;" ends as "&lt;".
const HtmlEntity g_htmlEntities[] = {{L"&#39;", L"'"}, {L"&quot;", L"\""}, {L"&lt;", L"<"},
                                     {L"&gt;", L">"},  {L"&nbsp;", L" "},  {L"&amp;", L"&"}};

const wchar_t kLineBreak[] = L"\r\n";
const char kStartFragmentMarker[] = "StartFragment:";
const char kEndFragmentMarker[] = "EndFragment:";

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

template <size_t Count>
bool MatchesAny(const wchar_t* name, const wchar_t* const (&prefixes)[Count])
{
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [name](const wchar_t* prefix) { return StartsWith(name, prefix); });
}

bool EndsWithLineBreak(const std::wstring& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, kLineBreak) == 0;
}

// A block starts or ends: the text goes on on a fresh line, unless it is still (almost) empty.
void BreakBlock(std::wstring& text)
{
    if (text.size() >= 2 && !EndsWithLineBreak(text))
        text += kLineBreak;
}

bool StartsWithIgnoringAsciiCase(const std::wstring& text, const wchar_t* prefix)
{
    // Only the prefix's length is lowered and compared, so a short text never matches.
    const size_t length = wcslen(prefix);
    if (text.size() < length)
        return false;
    std::wstring head = text.substr(0, length);
    ToLowerW(head);
    return head == prefix;
}

// The name is the 12 characters after '<' (or "</"), lower-cased, not cut at a space or '>'.
void ReadTagName(const wchar_t* from, wchar_t (&name)[kHtmlTagNameBufferSize])
{
    std::fill(std::begin(name), std::end(name), L'\0');
    // A NUL in the html stops the copy early; the zero fill keeps name terminated either way. For
    // "<TD width=3>" the name is "td width=3>", which still starts with "td".
    for (size_t i = 0; i < kHtmlTagNameLength && from[i] != L'\0'; ++i) {
        const wchar_t unit = from[i];
        name[i] = (unit >= L'A' && unit <= L'Z') ? static_cast<wchar_t>(unit + 0x20) : unit;
    }
}

// A text region ends at its block's end or its first NUL, whichever comes first.
const char* TextEnd(const char* data, size_t size)
{
    const void* nul = memchr(data, '\0', size);
    return nul ? static_cast<const char*>(nul) : data + size;
}

// The decimal number after a marker, read as "%d" reads it; false when the marker is missing.
bool ReadMarkerNumber(const char* begin, const char* end, const char* marker, long long& number)
{
    const char* found = std::search(begin, end, marker, marker + strlen(marker));
    if (found == end)
        return false;
    const char* cursor = found + strlen(marker);
    // Skips the whitespace that %d skips: space and '\t' through '\r'.
    while (cursor != end && (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r')))
        ++cursor;
    bool negative = false;
    if (cursor != end && (*cursor == '+' || *cursor == '-'))
        negative = *cursor++ == '-';
    number = 0;
    // Capped past any block size, so an absurd offset only means "outside the data".
    for (; cursor != end && *cursor >= '0' && *cursor <= '9'; ++cursor)
        number = std::min<long long>(number * 10 + (*cursor - '0'), INT_MAX + 1LL);
    if (negative)
        number = -number;
    return true;
}

std::wstring ReadFragment(const char* data, size_t size)
{
    const char* textEnd = TextEnd(data, size);
    long long start = 0;
    long long end = 0;
    if (!ReadMarkerNumber(data, textEnd, kStartFragmentMarker, start) ||
        !ReadMarkerNumber(data, textEnd, kEndFragmentMarker, end))
        return std::wstring();
    // The start must be non-negative, lie before the end, and fall inside the block.
    if (start < 0 || start >= end || static_cast<unsigned long long>(start) >= size)
        return std::wstring();
    const size_t available = size - static_cast<size_t>(start);
    // The fragment is cut to the bytes the block holds: with size 100, start 80 and end 150, 20
    // bytes are taken.
    const size_t wanted = std::min<unsigned long long>(static_cast<unsigned long long>(end - start), available);
    const char* fragmentStart = data + start;
    // The fragment also stops at its first NUL.
    const std::string bytes(fragmentStart, TextEnd(fragmentStart, wanted));
    return Utf8ToWideString(bytes.c_str());
}

bool ClipboardOffersPlainText()
{
    return IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
}

const wchar_t kImageSourceOpen[] = L"src=\"";
// The length of kImageSourceOpen, in characters.
const size_t kImageSourceOpenLength = 5;

// The html stays the same through a walk: a search from further on finds the same source for as
// long as that source still lies ahead, and after a search that found none, none is found.
void FindImageSource(const wchar_t* from, HtmlImageSourceSearch& search)
{
    // The cached result is reused while the new start is no earlier than the last one and not past
    // the found src; with no src found, any later start reuses that empty result.
    if (search.from && from >= search.from && (!search.quoteOpen || from <= search.quoteOpen))
        return;
    search.from = from;
    search.quoteOpen = wcsstr(from, kImageSourceOpen);
    // With no closing quote, the tag adds no source.
    search.quoteClose = search.quoteOpen ? wcschr(search.quoteOpen + kImageSourceOpenLength, L'"') : nullptr;
}

void AppendImageSource(std::wstring& text, const wchar_t* tagStart, HtmlImageSourceSearch& search)
{
    // Skips "<img", so the search begins inside the tag.
    FindImageSource(tagStart + 4, search);
    if (!search.quoteOpen || !search.quoteClose)
        return;
    std::wstring value(search.quoteOpen + kImageSourceOpenLength, search.quoteClose);
    if (StartsWithIgnoringAsciiCase(value, L"file:///"))
        value.erase(0, 8);
    else if (StartsWithIgnoringAsciiCase(value, L"file://"))
        value.erase(0, 7);
    text += value;
}

} // namespace

int ParseHtmlFormat(const char* data, size_t size, std::wstring& out)
{
    if (!data)
        return 0;
    const std::wstring fragment = ReadFragment(data, size);
    if (fragment.empty())
        return 0;
    // Returning 0 here makes the caller move on to the clipboard's other formats.
    if (ClipboardOffersPlainText() && !StrStrIW(fragment.c_str(), L"<img"))
        return 0;
    return HtmlToText(fragment.c_str(), out);
}

int HtmlToText(const wchar_t* html, std::wstring& out)
{
    std::wstring text;
    bool skipping = false;
    HtmlImageSourceSearch imageSources;
    const wchar_t* cursor = html;
    while (*cursor != L'\0') {
        const wchar_t unit = *cursor;
        if (unit == L'<') {
            const bool endTag = cursor[1] == L'/';
            wchar_t name[kHtmlTagNameBufferSize];
            // An end tag's name is read after "</".
            ReadTagName(endTag ? cursor + 2 : cursor + 1, name);
            const wchar_t* close = nullptr;
            if (StartsWith(name, L"!--")) {
                const wchar_t* commentEnd = wcsstr(cursor + 1, L"-->");
                // The walk resumes past "-->"; a comment that never closes ends the walk, and the
                // text gathered so far is kept.
                close = commentEnd ? commentEnd + 2 : nullptr;
            } else {
                if (endTag)
                    HtmlOnEndTag(name, text);
                else
                    HtmlOnStartTag(name, text, cursor, imageSources);
                // script or style starts dropping text and its end tag stops it; other tags leave
                // skipping as it is.
                if (MatchesAny(name, g_htmlSkippedTags))
                    skipping = !endTag;
                close = wcschr(cursor + 1, L'>');
            }
            // A tag with no '>' ends the walk early, keeping the text so far.
            if (!close)
                break;
            cursor = close + 1;
            continue;
        }
        ++cursor;
        // The source's tabs and line breaks are dropped, and so is every character while skipping.
        if (unit == L'\t' || unit == L'\r' || unit == L'\n' || skipping)
            continue;
        if (unit == L'/')
            text += L"//";
        else
            text += unit;
    }
    // Entities are decoded only after the walk, in table order.
    for (const HtmlEntity& entity : g_htmlEntities)
        ReplaceAllW(text, entity.entity, entity.replacement);
    out = text;
    // The walk itself never fails: any html gives 1.
    return 1;
}

void HtmlOnStartTag(const wchar_t* name, std::wstring& text, const wchar_t* tagStart,
                    HtmlImageSourceSearch& imageSources)
{
    // A br adds a line break even on an empty text.
    if (StartsWith(name, L"br")) {
        text += kLineBreak;
        return;
    }
    if (StartsWith(name, L"img")) {
        AppendImageSource(text, tagStart, imageSources);
        return;
    }
    if (MatchesAny(name, g_htmlBlockStartTags))
        BreakBlock(text);
}

void HtmlOnEndTag(const wchar_t* name, std::wstring& text)
{
    if (MatchesAny(name, g_htmlParagraphEndTags)) {
        if (text.size() >= 2)
            text += EndsWithLineBreak(text) ? L"\r\n" : L"\r\n\r\n";
        return;
    }
    if (StartsWith(name, L"tr")) {
        text += kLineBreak;
        return;
    }
    // Each cell end adds a tab, so a row's cells come out tab-separated with a line break after
    // the row.
    if (MatchesAny(name, g_htmlCellEndTags)) {
        text += L'\t';
        return;
    }
    if (MatchesAny(name, g_htmlBlockEndTags))
        BreakBlock(text);
}
