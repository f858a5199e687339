// Plain text from the clipboard's "HTML Format" data: blocks, rows and cells become line breaks
// and tabs, and a copied picture's img element gives its local path.
#pragma once

#include <cstddef>
#include <string>

// Characters of a tag name that the rules look at; the rest of the buffer stays NUL.
constexpr size_t kHtmlTagNameLength = 12;
constexpr size_t kHtmlTagNameBufferSize = 16;

// 1 with the text in out (possibly empty); 0 with out untouched when there is no fragment, or
// when the clipboard also offers plain text and the fragment holds no picture.
int ParseHtmlFormat(const char* data, size_t size, std::wstring& out);

// Always 1; out receives the text.
int HtmlToText(const wchar_t* html, std::wstring& out);

// The img rule's last search for a double-quoted source, kept through one walk of one html, so
// that a run of img tags without a source does not search the rest of the html once per tag.
struct HtmlImageSourceSearch {
    const wchar_t* from = nullptr;        // where the last search began; null before the first
    const wchar_t* quoteOpen = nullptr;   // the source found, null when there is none
    const wchar_t* quoteClose = nullptr;  // the double quote that ends its value, null when none
};

// name is the tag-name buffer; tagStart points at the tag's '<' inside the whole html, which
// imageSources was searched in.
void HtmlOnStartTag(const wchar_t* name, std::wstring& text, const wchar_t* tagStart,
                    HtmlImageSourceSearch& imageSources);
void HtmlOnEndTag(const wchar_t* name, std::wstring& text);
