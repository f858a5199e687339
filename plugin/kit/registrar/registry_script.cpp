/*
 * Turns script text into the key tree in two passes. Tokenize splits the text into blank-separated
 * words and quoted strings. Parser then walks those tokens recursively, building root, key and
 * value nodes, and Replace expands %NAME% in each name and text as it is read. Every malformed
 * input throws RegistryScriptError, so a caller gets either a whole tree or none.
 */
#include "plugin/kit/registrar/registry_script.h"

#include <cwchar>
#include <cwctype>

namespace FB {
namespace {

struct Token {
    std::wstring text;
    // Lets a quoted brace or equals sign serve as a name instead of a keyword.
    bool quoted = false;
};

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Tokens are separated by blanks; a quoted token runs to the next lone quote ('' is a quote).
std::vector<Token> Tokenize(const std::wstring& script)
{
    std::vector<Token> tokens;
    size_t pos = 0;
    while (pos < script.size()) {
        if (IsBlank(script[pos])) {
            ++pos;
            continue;
        }
        Token token;
        // Example: 'it''s' yields the single token it's, and a bare '' yields an empty quoted
        // token.
        if (script[pos] == L'\'') {
            token.quoted = true;
            for (++pos;; ++pos) {
                if (pos >= script.size())
                    throw RegistryScriptError("unterminated quoted text");
                if (script[pos] != L'\'') {
                    token.text += script[pos];
                    continue;
                }
                // A doubled quote stands for one quote and does not close the token.
                if (pos + 1 < script.size() && script[pos + 1] == L'\'') {
                    token.text += L'\'';
                    ++pos;
                    continue;
                }
                ++pos;
                break;
            }
        } else {
            // An unquoted token runs to the next blank, so braces and equals signs need blanks
            // around them: Key{ is a single token.
            while (pos < script.size() && !IsBlank(script[pos]))
                token.text += script[pos++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::wstring Replace(const std::wstring& text, const RegistryReplacements& replacements)
{
    std::wstring result;
    for (size_t pos = 0; pos < text.size();) {
        if (text[pos] != L'%') {
            result += text[pos++];
            continue;
        }
        // With the table {APPID -> 7}, a%APPID%b gives a7b, and a%%b gives a%b.
        size_t end = text.find(L'%', pos + 1);
        if (end == std::wstring::npos)
            throw RegistryScriptError("unmatched percent sign");
        std::wstring name = text.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (name.empty()) {
            result += L'%';
            continue;
        }
        bool found = false;
        // The table is searched in order with a case-sensitive comparison, and the first entry
        // with the name wins.
        for (const auto& [key, value] : replacements) {
            if (key == name) {
                result += value;
                found = true;
                break;
            }
        }
        if (!found)
            throw RegistryScriptError("unknown replacement name");
    }
    return result;
}

bool IsKeyword(const Token& token, const wchar_t* keyword)
{
    // Keywords match regardless of case, but only when unquoted.
    return !token.quoted && _wcsicmp(token.text.c_str(), keyword) == 0;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, const RegistryReplacements& replacements)
        : m_tokens(std::move(tokens)), m_replacements(replacements) {}

    std::vector<RegistryRootNode> Script()
    {
        std::vector<RegistryRootNode> roots;
        while (!AtEnd()) {
            RegistryRootNode root;
            root.root = Next().text;
            // Root names are compared case-sensitively, so hkcr is rejected.
            if (root.root != L"HKCR" && root.root != L"HKCU" && root.root != L"HKLM")
                throw RegistryScriptError("unknown root key");
            Expect(L"{");
            root.children = Keys();
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    // Keys and named values up to and including the closing brace.
    std::vector<RegistryKeyNode> Keys(std::vector<RegistryValue>* values = nullptr)
    {
        std::vector<RegistryKeyNode> keys;
        for (;;) {
            const Token& token = Next();
            if (IsKeyword(token, L"}"))
                return keys;
            if (IsKeyword(token, L"val")) {
                // At a root's top level values is null, so val there is rejected; inside a key it
                // points at that key's own values.
                if (!values)
                    throw RegistryScriptError("a value outside a key");
                RegistryValue value;
                value.name = Name();
                Expect(L"=");
                Value(value);
                values->push_back(std::move(value));
                continue;
            }
            RegistryKeyNode key;
            // This points at the token itself, or at the token after a mark. m_tokens never
            // changes after construction, so the reference stays valid.
            const Token* nameToken = &token;
            if (IsKeyword(token, L"NoRemove") || IsKeyword(token, L"ForceRemove")) {
                key.mark = IsKeyword(token, L"NoRemove") ? RegistryKeyMark::NoRemove
                                                         : RegistryKeyMark::ForceRemove;
                nameToken = &Next();
            }
            if (!nameToken->quoted && (nameToken->text == L"{" || nameToken->text == L"}" ||
                                       nameToken->text == L"="))
                throw RegistryScriptError("a key name is missing");
            key.name = Replace(nameToken->text, m_replacements);
            // Key = s 'x' gives the key its unnamed default value, stored before any val entries
            // from its braces.
            if (Peek(L"=")) {
                Next();
                RegistryValue value;
                Value(value);
                key.values.push_back(std::move(value));
            }
            if (Peek(L"{")) {
                Next();
                // The nested call appends val entries to this key's values, returns its subkeys
                // and consumes the closing brace.
                key.children = Keys(&key.values);
            }
            keys.push_back(std::move(key));
        }
    }

    std::wstring Name() { return Replace(Next().text, m_replacements); }

    void Value(RegistryValue& value)
    {
        const Token& type = Next();
        // Both tokens are consumed before the type is checked.
        std::wstring text = Replace(Next().text, m_replacements);
        if (IsKeyword(type, L"s")) {
            value.type = REG_SZ;
            value.text = std::move(text);
            return;
        }
        if (!IsKeyword(type, L"d"))
            throw RegistryScriptError("unknown value type");
        wchar_t* end = nullptr;
        // Base 0 accepts decimal, 0x hex and leading-zero octal: 0x10 gives 16 and 010 gives 8. A
        // leading minus wraps, so -1 gives 4294967295.
        unsigned long number = std::wcstoul(text.c_str(), &end, 0);
        // Empty text or any trailing character after the digits, such as 12a, is rejected.
        if (text.empty() || *end != L'\0')
            throw RegistryScriptError("not a number");
        value.type = REG_DWORD;
        value.number = static_cast<DWORD>(number);
    }

    bool AtEnd() const { return m_next >= m_tokens.size(); }

    // Peek does not consume, so an optional = or { can be tested safely.
    bool Peek(const wchar_t* keyword) const { return !AtEnd() && IsKeyword(m_tokens[m_next], keyword); }

    const Token& Next()
    {
        if (AtEnd())
            throw RegistryScriptError("unexpected end of script");
        // A missing closing brace surfaces here as the end of the script.
        return m_tokens[m_next++];
    }

    void Expect(const wchar_t* keyword)
    {
        if (!IsKeyword(Next(), keyword))
            throw RegistryScriptError("unexpected token");
    }

    std::vector<Token> m_tokens;
    // Only a reference is held, so the table must outlive the parser; ParseRegistryScript keeps it
    // alive for the call.
    const RegistryReplacements& m_replacements;
    size_t m_next = 0;
};

} // namespace

std::vector<RegistryRootNode> ParseRegistryScript(const std::wstring& script,
                                                  const RegistryReplacements& replacements)
{
    return Parser(Tokenize(script), replacements).Script();
}

} // namespace FB
