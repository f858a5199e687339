/*
 * Reads and writes records described by a property table that SetProperty fills: a name, a type
 * code, an address and an element type per entry. Reading parses text with the Json library's
 * reader, then stores each member through its address. Writing renders the members in byte order
 * of their names, compact, with texts escaped here rather than by the library's writer. It can
 * convert ANSI text to UTF-8. String members are not copied into Json values; they are escaped
 * straight into the output, whose size is counted first so the output is reserved once.
 */
#include "host/json_object.h"

#include "common/text_convert.h"
#include "host/ansi_text.h"

#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Appends rather than replaces: elements already in the container stay, and the new ones follow. A
// null member has size 0, so it reads as an empty array and succeeds. Any other non-array is
// refused before the container is touched. A conversion that throws leaves the elements before it
// already appended.
template <typename Container, typename Convert>
bool ReadElements(Container* container, const Json::Value& member, Convert convert)
{
    if (!member.isArray() && !member.isNull())
        return false;
    for (Json::ArrayIndex index = 0; index < member.size(); ++index)
        container->push_back(convert(member[index]));
    return true;
}

// An empty container yields a null value, not an empty array, because nothing is appended to turn
// it into one.
template <typename Container>
Json::Value WriteElements(const Container* container)
{
    Json::Value array;
    for (const auto& element : *container)
        array.append(Json::Value(element));
    return array;
}

// Each element comes from the owner's CreateElementObject for this member's name. The base version
// returns null, so a record with object arrays must override it, or the read throws.
template <typename Container>
bool ReadObjects(CJsonObjectBase& owner, const std::string& name, Container* container,
                 const Json::Value& member)
{
    if (!member.isArray() && !member.isNull())
        return false;
    for (Json::ArrayIndex index = 0; index < member.size(); ++index) {
        CJsonObjectBase* object = owner.CreateElementObject(name);
        // The throw is caught by FromJsonValue, so the whole read returns false.
        if (!object)
            throw Json::LogicError("no element object for " + name);
        // The container owns the element from here on, also when the element refuses its member.
        container->push_back(object);
        if (!object->FromJsonValue(member[index]))
            throw Json::LogicError("an element of " + name + " does not convert");
    }
    return true;
}

// As with WriteElements, an empty container gives null.
template <typename Container>
Json::Value WriteObjects(const Container* container)
{
    Json::Value array;
    for (CJsonObjectBase* element : *container)
        array.append(element->ToJsonValue());
    return array;
}

// The value written for custom members by default and for array kinds with no writer.
Json::Value EmptyText() { return Json::Value(""); }

// The parser takes every backslash in a text for an escape, also the second byte of a
// double-byte character: that byte reaches it escaped, so that it reads back as itself.
std::string EscapeSecondByteBackslashes(const char* text)
{
    // strlen stops at the first NUL, so bytes after it never reach the parser.
    const size_t size = strlen(text);
    std::string escaped;
    escaped.reserve(size);
    for (size_t position = 0; position < size;) {
        const size_t length = AnsiCharLength(text + position, size - position);
        escaped.append(text + position, length);
        // For example, a lead byte, then '\\', then 'n' would otherwise parse as a newline escape.
        // Doubling the backslash makes it read back as the lead byte, '\\' and 'n'.
        if (length == 2 && text[position + 1] == '\\')
            escaped += '\\';
        position += length;
    }
    return escaped;
}

// What a text would take: the writer counts a long text before it writes it, so that the
// finished text is sized once.
struct TextSize {
    // Offers the same operations AppendQuoted uses on its output, so one template both counts and
    // writes the text.
    size_t bytes = 0;
    TextSize& operator+=(char) { ++bytes; return *this; }
    TextSize& operator+=(const char* text) { bytes += strlen(text); return *this; }
    void append(const char*, size_t count) { bytes += count; }
};

template <typename Out>
void AppendEscapedByte(char byte, Out& out)
{
    switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    // Taken as unsigned so that bytes of 0x80 and up compare as high values, not negative ones.
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20) {
        out += byte;
        return;
    }
    static const char kHexDigits[] = "0123456789ABCDEF";
    out += "\\u00";
    out += kHexDigits[code >> 4];
    out += kHexDigits[code & 0xF];
}

enum class TextEncoding { Ansi, Utf8 };

// Texts pass byte for byte; only the quote, the backslash and the control bytes are escaped. An
// ANSI text is walked by character, so a double-byte character passes whole, its second byte
// included; a UTF-8 text byte by byte.
template <typename Out>
void AppendQuoted(const char* text, const char* end, TextEncoding encoding, Out& out)
{
    // The length comes from AnsiCharLength only for ANSI text. UTF-8 text is always stepped one
    // byte at a time, so its multi-byte sequences pass through the default branch unchanged.
    out += '"';
    while (text != end) {
        const size_t length = encoding == TextEncoding::Ansi
                                  ? AnsiCharLength(text, static_cast<size_t>(end - text))
                                  : 1;
        if (length == 1)
            AppendEscapedByte(*text, out);
        else
            out.append(text, length);
        text += length;
    }
    out += '"';
}

template <typename Out>
void AppendQuoted(const std::string& text, TextEncoding encoding, Out& out)
{
    AppendQuoted(text.data(), text.data() + text.size(), encoding, out);
}

bool IsAscii(const std::string& text)
{
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

// ANSI JSON text in UTF-8. Each piece is converted on its own: it begins and ends with an ASCII
// character, so the pieces come out as the whole text would.
void AppendAnsiAsUtf8(const std::string& ansi, std::string& out)
{
    // ASCII is the same in both encodings, so the conversion is skipped.
    if (IsAscii(ansi)) {
        out += ansi;
        return;
    }
    const std::wstring wide = AnsiToUnicode(ansi.c_str());
    out += UnicodeToUtf8(wide.c_str());
}

// Compact JSON of one member's value with the texts written by AppendQuoted; numbers, booleans
// and null are written by the dependency's writer. Members of a nested object come in the byte
// order of their names, as the value keeps them, and their texts are ANSI. encoding: that of the
// texts of this value and of its array's elements.
void AppendCompact(const Json::Value& value, Json::StreamWriter& scalarWriter,
                   TextEncoding encoding, std::string& out)
{
    // Only this value and the elements of its array use the given encoding. Names and the members
    // of nested objects are always treated as ANSI.
    switch (value.type()) {
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // getString gives the byte range, so a text is written to its end even past an embedded
        // NUL.
        value.getString(&begin, &end);
        AppendQuoted(begin, end, encoding, out);
        return;
    }
    case Json::arrayValue:
        out += '[';
        for (Json::ArrayIndex index = 0; index < value.size(); ++index) {
            if (index > 0)
                out += ',';
            AppendCompact(value[index], scalarWriter, encoding, out);
        }
        out += ']';
        return;
    case Json::objectValue:
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin())
                out += ',';
            const char* nameEnd = nullptr;
            const char* name = member.memberName(&nameEnd);
            AppendQuoted(name, nameEnd, TextEncoding::Ansi, out);
            out += ':';
            AppendCompact(*member, scalarWriter, TextEncoding::Ansi, out);
        }
        out += '}';
        return;
    default: {
        // Numbers, booleans and null go through the library writer, which is set up with no
        // indentation, so they come out bare, e.g. 42, true, null.
        std::ostringstream scalar;
        scalarWriter.write(value, &scalar);
        out += scalar.str();
        return;
    }
    }
}

// Whether a property of this code is written as a member.
bool WritesMember(int type)
{
    // Any other code adds no member when writing and is skipped when reading.
    switch (type) {
    case JSON_TYPE_BOOL:
    case JSON_TYPE_INT:
    case JSON_TYPE_UINT:
    case JSON_TYPE_STRING:
    case JSON_TYPE_INT64:
    case JSON_TYPE_UINT64:
    case JSON_TYPE_OBJECT:
    case JSON_TYPE_CUSTOM:
    case JSON_TYPE_VECTOR:
    case JSON_TYPE_LIST:
        return true;
    default:
        return false;
    }
}

// A record's text in pieces, put together once its size is known: rendered text, each piece
// followed by a text member that passes as it is and is escaped straight into the finished text,
// since it can be long (a picture as base64). Rendered ANSI text is converted piece by piece
// when the text is wanted in UTF-8.
class JsonTextPieces {
public:
    // Starts with one empty piece so that the Add methods always have a last piece to extend.
    explicit JsonTextPieces(bool toUtf8) : toUtf8(toUtf8), pieces(1) {}

    // Text that is the same in both forms: ASCII, or UTF-8 that goes out as it is.
    void AddAsIs(const std::string& text) { pieces.back().rendered += text; }

    // ANSI JSON text that begins and ends with an ASCII character.
    void AddAnsi(const std::string& ansi)
    {
        if (toUtf8)
            AppendAnsiAsUtf8(ansi, pieces.back().rendered);
        else
            pieces.back().rendered += ansi;
    }

    // A text, quoted; it must outlive AppendTo.
    void AddText(const std::string& text, TextEncoding encoding)
    {
        // A non-ASCII ANSI text wanted in UTF-8 cannot pass byte for byte, so it is quoted and
        // converted now, as a copy. Otherwise only a pointer is kept, this piece is closed and a
        // fresh one opened.
        if (toUtf8 && encoding == TextEncoding::Ansi && !IsAscii(text)) {
            std::string quoted;
            AppendQuoted(text, TextEncoding::Ansi, quoted);
            AddAnsi(quoted);
            return;
        }
        pieces.back().text = &text;
        pieces.back().encoding = encoding;
        pieces.emplace_back();
    }

    void AppendTo(std::string& out) const
    {
        // Both passes run the same AppendQuoted, so the reserved size matches the written size.
        // For example, "{" followed by the text a"b counts 1 + 6 = 7, since the quoted text is two
        // quotes, a, \" and b.
        TextSize size;
        for (const Piece& piece : pieces) {
            size.append(piece.rendered.data(), piece.rendered.size());
            if (piece.text)
                AppendQuoted(*piece.text, piece.encoding, size);
        }
        out.reserve(out.size() + size.bytes);
        for (const Piece& piece : pieces) {
            out += piece.rendered;
            if (piece.text)
                AppendQuoted(*piece.text, piece.encoding, out);
        }
    }

private:
    // rendered comes before text. text stays null on the last piece and on any piece whose text
    // was converted in place.
    struct Piece {
        std::string rendered;
        const std::string* text = nullptr;
        TextEncoding encoding = TextEncoding::Ansi;
    };

    bool toUtf8;
    std::vector<Piece> pieces;
};

} // namespace

// For example, "" is false but "0" is true. Numbers go through asBool, which is true when nonzero,
// and null is false.
bool JsonToBool(const Json::Value& value)
{
    // A text or a container counts as true when it is not empty.
    if (value.isString())
        return !value.asString().empty();
    if (value.isArray() || value.isObject())
        return value.size() != 0;
    return value.asBool();
}

// These use the library's conversions, which throw on values they cannot convert. FromJsonValue
// turns such a throw into false.
int JsonToInt(const Json::Value& value) { return value.asInt(); }
unsigned int JsonToUInt(const Json::Value& value) { return value.asUInt(); }
int64_t JsonToInt64(const Json::Value& value) { return value.asInt64(); }
uint64_t JsonToUInt64(const Json::Value& value) { return value.asUInt64(); }

std::string JsonToString(const Json::Value& value)
{
    // A number is not taken for a text.
    if (value.isNumeric())
        throw Json::LogicError("a number is not a text");
    // A null gives the empty text.
    return value.asString();
}

// Fix ReadElements to each container and element type that ReadArray dispatches to. There is no
// bool vector, matching ReadArray's vector branch, which has no bool case.
bool ReadBoolList(std::list<bool>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToBool);
}
bool ReadIntVector(std::vector<int>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToInt);
}
bool ReadIntList(std::list<int>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToInt);
}
bool ReadUIntVector(std::vector<unsigned int>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToUInt);
}
bool ReadUIntList(std::list<unsigned int>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToUInt);
}
bool ReadStringVector(std::vector<std::string>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToString);
}
bool ReadStringList(std::list<std::string>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToString);
}
bool ReadInt64Vector(std::vector<int64_t>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToInt64);
}
bool ReadInt64List(std::list<int64_t>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToInt64);
}
bool ReadUInt64Vector(std::vector<uint64_t>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToUInt64);
}
bool ReadUInt64List(std::list<uint64_t>* container, const Json::Value& member)
{
    return ReadElements(container, member, JsonToUInt64);
}

// Writers for the same container kinds as the readers. Object containers go through each element's
// ToJsonValue.
Json::Value WriteBoolList(const std::list<bool>* container) { return WriteElements(container); }
Json::Value WriteIntVector(const std::vector<int>* container) { return WriteElements(container); }
Json::Value WriteIntList(const std::list<int>* container) { return WriteElements(container); }
Json::Value WriteUIntVector(const std::vector<unsigned int>* container) { return WriteElements(container); }
Json::Value WriteUIntList(const std::list<unsigned int>* container) { return WriteElements(container); }
Json::Value WriteStringVector(const std::vector<std::string>* container) { return WriteElements(container); }
Json::Value WriteStringList(const std::list<std::string>* container) { return WriteElements(container); }
Json::Value WriteInt64Vector(const std::vector<int64_t>* container) { return WriteElements(container); }
Json::Value WriteInt64List(const std::list<int64_t>* container) { return WriteElements(container); }
Json::Value WriteUInt64Vector(const std::vector<uint64_t>* container) { return WriteElements(container); }
Json::Value WriteUInt64List(const std::list<uint64_t>* container) { return WriteElements(container); }
Json::Value WriteObjectVector(const std::vector<CJsonObjectBase*>* container) { return WriteObjects(container); }
Json::Value WriteObjectList(const std::list<CJsonObjectBase*>* container) { return WriteObjects(container); }

// The default writes an empty text for every custom member. Records that register custom members
// override this to supply their value.
Json::Value CJsonObjectBase::MakeCustomValue(const std::string&) { return EmptyText(); }

CJsonObjectBase* CJsonObjectBase::CreateElementObject(const std::string&) { return nullptr; }

// Four parallel vectors tied by index must stay the same length. Duplicate names are allowed:
// reading fills each one, writing keeps the last. address must stay valid for as long as the
// record is read or written.
void CJsonObjectBase::SetProperty(std::string name, int type, void* address, int elementType)
{
    keys.push_back(std::move(name));
    addresses.push_back(address);
    types.push_back(type);
    elementTypes.push_back(elementType);
}

// Affects writing only: a text, or a non-string member's rendered texts, under this name pass as
// UTF-8 bytes instead of being converted from ANSI.
void CJsonObjectBase::MarkUtf8Text(const std::string& name) { utf8Texts.insert(name); }

bool CJsonObjectBase::FromJsonText(const char* text)
{
    Json::Value root;
    // A fill that fails partway may leave earlier properties already assigned.
    return ParseJsonText(text, root) && FromJsonValue(root);
}

bool CJsonObjectBase::ParseJsonText(const char* text, Json::Value& root)
{
    // A null text fails without parsing.
    if (!text)
        return false;
    Json::Reader reader;
    try {
        // The third argument asks the reader to collect comments.
        return reader.parse(EscapeSecondByteBackslashes(text), root, true);
    } catch (const Json::Exception&) {
        // The parser throws rather than fails on nesting deeper than it allows.
        return false;
    }
}

bool CJsonObjectBase::FromJsonValue(const Json::Value& root)
{
    try {
        // Properties are read in registration order, and the first false stops the loop. A thrown
        // library error also ends it with false; in both cases earlier properties keep their new
        // values.
        for (size_t index = 0; index < keys.size(); ++index) {
            if (!ReadProperty(index, root))
                return false;
        }
        return true;
    } catch (const Json::Exception&) {
        return false;
    }
}

bool CJsonObjectBase::ReadProperty(size_t index, const Json::Value& root)
{
    const std::string& key = keys[index];
    void* address = addresses[index];
    switch (types[index]) {
    case JSON_TYPE_BOOL:
        *static_cast<bool*>(address) = JsonToBool(root.get(key, 0));
        return true;
    case JSON_TYPE_INT:
        *static_cast<int*>(address) = JsonToInt(root.get(key, 0));
        return true;
    case JSON_TYPE_UINT:
        *static_cast<unsigned int*>(address) = JsonToUInt(root.get(key, 0));
        return true;
    case JSON_TYPE_STRING:
        *static_cast<std::string*>(address) = JsonToString(root.get(key, ""));
        return true;
    case JSON_TYPE_INT64:
        *static_cast<int64_t*>(address) = JsonToInt64(root.get(key, 0));
        return true;
    case JSON_TYPE_UINT64:
        *static_cast<uint64_t*>(address) = JsonToUInt64(root.get(key, 0));
        return true;
    case JSON_TYPE_OBJECT: {
        // A null nested object is left as it was. Otherwise the nested record's own fill decides
        // this property's result.
        const Json::Value& member = root[key];
        return member.isNull() || static_cast<CJsonObjectBase*>(address)->FromJsonValue(member);
    }
    case JSON_TYPE_VECTOR:
    case JSON_TYPE_LIST: {
        const Json::Value& member = root[key];
        // A member that is not an array leaves its container as it was and fails nothing else.
        if (!member.isNull())
            ReadArray(key, address, member, types[index], elementTypes[index]);
        return true;
    }
    default:
        return true;
    }
}

bool CJsonObjectBase::ReadArray(const std::string& name, void* address, const Json::Value& member,
                                int type, int elementType)
{
    // Element types without a case here are accepted without reading anything.
    if (type == JSON_TYPE_VECTOR) {
        switch (elementType) {
        case JSON_TYPE_INT: return ReadIntVector(static_cast<std::vector<int>*>(address), member);
        case JSON_TYPE_UINT: return ReadUIntVector(static_cast<std::vector<unsigned int>*>(address), member);
        case JSON_TYPE_STRING: return ReadStringVector(static_cast<std::vector<std::string>*>(address), member);
        case JSON_TYPE_INT64: return ReadInt64Vector(static_cast<std::vector<int64_t>*>(address), member);
        case JSON_TYPE_UINT64: return ReadUInt64Vector(static_cast<std::vector<uint64_t>*>(address), member);
        case JSON_TYPE_OBJECT:
            return ReadObjectVector(name, static_cast<std::vector<CJsonObjectBase*>*>(address), member);
        default: return true;
        }
    }
    if (type == JSON_TYPE_LIST) {
        switch (elementType) {
        case JSON_TYPE_BOOL: return ReadBoolList(static_cast<std::list<bool>*>(address), member);
        case JSON_TYPE_INT: return ReadIntList(static_cast<std::list<int>*>(address), member);
        case JSON_TYPE_UINT: return ReadUIntList(static_cast<std::list<unsigned int>*>(address), member);
        case JSON_TYPE_STRING: return ReadStringList(static_cast<std::list<std::string>*>(address), member);
        case JSON_TYPE_INT64: return ReadInt64List(static_cast<std::list<int64_t>*>(address), member);
        case JSON_TYPE_UINT64: return ReadUInt64List(static_cast<std::list<uint64_t>*>(address), member);
        case JSON_TYPE_OBJECT:
            return ReadObjectList(name, static_cast<std::list<CJsonObjectBase*>*>(address), member);
        default: return true;
        }
    }
    // A type that is neither vector nor list reads nothing and succeeds.
    return true;
}

bool CJsonObjectBase::ReadObjectVector(const std::string& name,
                                       std::vector<CJsonObjectBase*>* container,
                                       const Json::Value& member)
{
    return ReadObjects(*this, name, container, member);
}

bool CJsonObjectBase::ReadObjectList(const std::string& name, std::list<CJsonObjectBase*>* container,
                                     const Json::Value& member)
{
    return ReadObjects(*this, name, container, member);
}

// The ANSI form. Like the UTF-8 form, it ends with a newline.
std::string CJsonObjectBase::ToJsonText()
{
    std::string text;
    AppendJsonText(false, text);
    return text;
}

// Appends to text, keeping what it already holds.
void CJsonObjectBase::AppendUtf8JsonText(std::string& text) { AppendJsonText(true, text); }

void CJsonObjectBase::AppendJsonText(bool toUtf8, std::string& text)
{
    // The last property of each name that writes a member, in the byte order of the names, as a
    // JSON value keeps them.
    std::map<std::string, size_t> members;
    for (size_t index = 0; index < keys.size(); ++index) {
        if (WritesMember(types[index]))
            members[keys[index]] = index;
    }
    JsonTextPieces pieces(toUtf8);
    // A record with no writable member comes out as "null\n".
    if (members.empty()) {
        pieces.AddAsIs("null\n");
        pieces.AppendTo(text);
        return;
    }
    // The writer is used only for numbers, booleans and null, so indentation and comments are
    // switched off.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    const std::unique_ptr<Json::StreamWriter> scalarWriter(builder.newStreamWriter());
    pieces.AddAsIs("{");
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (member != members.begin())
            pieces.AddAsIs(",");
        // Member names are always treated as ANSI.
        pieces.AddText(member->first, TextEncoding::Ansi);
        pieces.AddAsIs(":");
        const size_t index = member->second;
        const TextEncoding encoding =
            utf8Texts.count(member->first) != 0 ? TextEncoding::Utf8 : TextEncoding::Ansi;
        if (types[index] == JSON_TYPE_STRING) {
            // Only a pointer to the record's own field is kept. The field must not change until
            // AppendTo below has run.
            pieces.AddText(*static_cast<const std::string*>(addresses[index]), encoding);
            continue;
        }
        std::string value;
        // Each rendered value begins and ends with an ASCII character: a quote, bracket, brace or
        // scalar. That meets AddAnsi's rule. For example, members a=1 and b="x" give
        // {"a":1,"b":"x"} and a newline.
        AppendCompact(MemberValue(index), *scalarWriter, encoding, value);
        if (encoding == TextEncoding::Utf8)
            pieces.AddAsIs(value);
        else
            pieces.AddAnsi(value);
    }
    pieces.AddAsIs("}\n");
    pieces.AppendTo(text);
}

Json::Value CJsonObjectBase::ToJsonValue()
{
    Json::Value value;
    // No writable member gives a null value. Of duplicate names, the last one wins.
    for (size_t index = 0; index < keys.size(); ++index) {
        if (WritesMember(types[index]))
            value[keys[index]] = MemberValue(index);
    }
    return value;
}

Json::Value CJsonObjectBase::MemberValue(size_t index)
{
    void* address = addresses[index];
    // Codes not listed here, the vector and list kinds, go to WriteArray. The writers check
    // WritesMember first, so unknown codes never arrive.
    switch (types[index]) {
    case JSON_TYPE_BOOL: return MakeBoolValue(address);
    case JSON_TYPE_INT: return MakeIntValue(address);
    case JSON_TYPE_UINT: return MakeUIntValue(address);
    case JSON_TYPE_STRING: return MakeStringValue(address);
    case JSON_TYPE_INT64: return MakeInt64Value(address);
    case JSON_TYPE_UINT64: return MakeUInt64Value(address);
    case JSON_TYPE_OBJECT: return static_cast<CJsonObjectBase*>(address)->ToJsonValue();
    case JSON_TYPE_CUSTOM: return MakeCustomValue(keys[index]);
    default: return WriteArray(address, types[index], elementTypes[index]);
    }
}

Json::Value CJsonObjectBase::WriteArray(void* address, int type, int elementType)
{
    // Any type other than a vector is treated as a list here. A vector has no bool case; it and
    // any element type without a writer give an empty text.
    if (type == JSON_TYPE_VECTOR) {
        switch (elementType) {
        case JSON_TYPE_INT: return WriteIntVector(static_cast<std::vector<int>*>(address));
        case JSON_TYPE_UINT: return WriteUIntVector(static_cast<std::vector<unsigned int>*>(address));
        case JSON_TYPE_STRING: return WriteStringVector(static_cast<std::vector<std::string>*>(address));
        case JSON_TYPE_INT64: return WriteInt64Vector(static_cast<std::vector<int64_t>*>(address));
        case JSON_TYPE_UINT64: return WriteUInt64Vector(static_cast<std::vector<uint64_t>*>(address));
        case JSON_TYPE_OBJECT: return WriteObjectVector(static_cast<std::vector<CJsonObjectBase*>*>(address));
        default: return EmptyText();
        }
    }
    switch (elementType) {
    case JSON_TYPE_BOOL: return WriteBoolList(static_cast<std::list<bool>*>(address));
    case JSON_TYPE_INT: return WriteIntList(static_cast<std::list<int>*>(address));
    case JSON_TYPE_UINT: return WriteUIntList(static_cast<std::list<unsigned int>*>(address));
    case JSON_TYPE_STRING: return WriteStringList(static_cast<std::list<std::string>*>(address));
    case JSON_TYPE_INT64: return WriteInt64List(static_cast<std::list<int64_t>*>(address));
    case JSON_TYPE_UINT64: return WriteUInt64List(static_cast<std::list<uint64_t>*>(address));
    case JSON_TYPE_OBJECT: return WriteObjectList(static_cast<std::list<CJsonObjectBase*>*>(address));
    default: return EmptyText();
    }
}

// Each Make function reads through the address with the type its code names, so the registered
// address must point to that type.
Json::Value CJsonObjectBase::MakeBoolValue(const void* address)
{
    return Json::Value(*static_cast<const bool*>(address));
}
Json::Value CJsonObjectBase::MakeIntValue(const void* address)
{
    return Json::Value(*static_cast<const int*>(address));
}
Json::Value CJsonObjectBase::MakeUIntValue(const void* address)
{
    return Json::Value(*static_cast<const unsigned int*>(address));
}
Json::Value CJsonObjectBase::MakeInt64Value(const void* address)
{
    // The cast picks the library's 64-bit constructor.
    return Json::Value(static_cast<Json::Int64>(*static_cast<const int64_t*>(address)));
}
Json::Value CJsonObjectBase::MakeUInt64Value(const void* address)
{
    return Json::Value(static_cast<Json::UInt64>(*static_cast<const uint64_t*>(address)));
}
Json::Value CJsonObjectBase::MakeStringValue(const void* address)
{
    return Json::Value(*static_cast<const std::string*>(address));
}
