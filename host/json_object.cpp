#include "host/json_object.h"

#include "host/ansi_text.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace {

template <typename Container, typename Convert>
bool ReadElements(Container* container, const Json::Value& member, Convert convert)
{
    if (!member.isArray() && !member.isNull())
        return false;
    for (Json::ArrayIndex index = 0; index < member.size(); ++index)
        container->push_back(convert(member[index]));
    return true;
}

template <typename Container>
Json::Value WriteElements(const Container* container)
{
    Json::Value array;
    for (const auto& element : *container)
        array.append(Json::Value(element));
    return array;
}

template <typename Container>
bool ReadObjects(CJsonObjectBase& owner, const std::string& name, Container* container,
                 const Json::Value& member)
{
    if (!member.isArray() && !member.isNull())
        return false;
    for (Json::ArrayIndex index = 0; index < member.size(); ++index) {
        CJsonObjectBase* object = owner.CreateElementObject(name);
        if (!object)
            throw Json::LogicError("no element object for " + name);
        // The container owns the element from here on, also when the element refuses its member.
        container->push_back(object);
        if (!object->FromJsonValue(member[index]))
            throw Json::LogicError("an element of " + name + " does not convert");
    }
    return true;
}

template <typename Container>
Json::Value WriteObjects(const Container* container)
{
    Json::Value array;
    for (CJsonObjectBase* element : *container)
        array.append(element->ToJsonValue());
    return array;
}

Json::Value EmptyText() { return Json::Value(""); }

// The parser takes every backslash in a text for an escape, also the second byte of a
// double-byte character: that byte reaches it escaped, so that it reads back as itself.
std::string EscapeSecondByteBackslashes(const char* text)
{
    const size_t size = strlen(text);
    std::string escaped;
    escaped.reserve(size);
    for (size_t position = 0; position < size;) {
        const size_t length = AnsiCharLength(text + position, size - position);
        escaped.append(text + position, length);
        if (length == 2 && text[position + 1] == '\\')
            escaped += '\\';
        position += length;
    }
    return escaped;
}

void AppendEscapedByte(char byte, std::string& out)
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
void AppendQuoted(const char* text, const char* end, TextEncoding encoding, std::string& out)
{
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

// Compact JSON with the texts written by AppendQuoted; numbers, booleans and null are written by
// the dependency's writer. Members come in the byte order of their names, as the value keeps them.
// encoding: that of the texts of this value and of its array's elements; utf8Members: the members
// of this object whose texts are UTF-8 (the texts of every other member are ANSI).
void AppendCompact(const Json::Value& value, Json::StreamWriter& scalarWriter,
                   const std::set<std::string>& utf8Members, TextEncoding encoding,
                   std::string& out)
{
    static const std::set<std::string> kNoUtf8Members;
    switch (value.type()) {
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        AppendQuoted(begin, end, encoding, out);
        return;
    }
    case Json::arrayValue:
        out += '[';
        for (Json::ArrayIndex index = 0; index < value.size(); ++index) {
            if (index > 0)
                out += ',';
            AppendCompact(value[index], scalarWriter, kNoUtf8Members, encoding, out);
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
            const bool utf8 = utf8Members.count(std::string(name, nameEnd)) != 0;
            AppendCompact(*member, scalarWriter, kNoUtf8Members,
                          utf8 ? TextEncoding::Utf8 : TextEncoding::Ansi, out);
        }
        out += '}';
        return;
    default: {
        std::ostringstream scalar;
        scalarWriter.write(value, &scalar);
        out += scalar.str();
        return;
    }
    }
}

} // namespace

bool JsonToBool(const Json::Value& value)
{
    // A text or a container counts as true when it is not empty.
    if (value.isString())
        return !value.asString().empty();
    if (value.isArray() || value.isObject())
        return value.size() != 0;
    return value.asBool();
}

int JsonToInt(const Json::Value& value) { return value.asInt(); }
unsigned int JsonToUInt(const Json::Value& value) { return value.asUInt(); }
int64_t JsonToInt64(const Json::Value& value) { return value.asInt64(); }
uint64_t JsonToUInt64(const Json::Value& value) { return value.asUInt64(); }

std::string JsonToString(const Json::Value& value)
{
    // A number is not taken for a text.
    if (value.isNumeric())
        throw Json::LogicError("a number is not a text");
    return value.asString();
}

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

Json::Value CJsonObjectBase::MakeCustomValue(const std::string&) { return EmptyText(); }

CJsonObjectBase* CJsonObjectBase::CreateElementObject(const std::string&) { return nullptr; }

void CJsonObjectBase::SetProperty(std::string name, int type, void* address, int elementType)
{
    keys.push_back(std::move(name));
    addresses.push_back(address);
    types.push_back(type);
    elementTypes.push_back(elementType);
}

void CJsonObjectBase::MarkUtf8Text(const std::string& name) { utf8Texts.insert(name); }

bool CJsonObjectBase::FromJsonText(const char* text)
{
    Json::Value root;
    return ParseJsonText(text, root) && FromJsonValue(root);
}

bool CJsonObjectBase::ParseJsonText(const char* text, Json::Value& root)
{
    if (!text)
        return false;
    Json::Reader reader;
    try {
        return reader.parse(EscapeSecondByteBackslashes(text), root, true);
    } catch (const Json::Exception&) {
        // The parser throws rather than fails on nesting deeper than it allows.
        return false;
    }
}

bool CJsonObjectBase::FromJsonValue(const Json::Value& root)
{
    try {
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

std::string CJsonObjectBase::ToJsonText()
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    const std::unique_ptr<Json::StreamWriter> scalarWriter(builder.newStreamWriter());
    std::string text;
    AppendCompact(ToJsonValue(), *scalarWriter, utf8Texts, TextEncoding::Ansi, text);
    text += '\n';
    return text;
}

Json::Value CJsonObjectBase::ToJsonValue()
{
    Json::Value value;
    for (size_t index = 0; index < keys.size(); ++index) {
        const std::string& key = keys[index];
        void* address = addresses[index];
        switch (types[index]) {
        case JSON_TYPE_BOOL: value[key] = MakeBoolValue(address); break;
        case JSON_TYPE_INT: value[key] = MakeIntValue(address); break;
        case JSON_TYPE_UINT: value[key] = MakeUIntValue(address); break;
        case JSON_TYPE_STRING: value[key] = MakeStringValue(address); break;
        case JSON_TYPE_INT64: value[key] = MakeInt64Value(address); break;
        case JSON_TYPE_UINT64: value[key] = MakeUInt64Value(address); break;
        case JSON_TYPE_OBJECT: value[key] = static_cast<CJsonObjectBase*>(address)->ToJsonValue(); break;
        case JSON_TYPE_CUSTOM: value[key] = MakeCustomValue(key); break;
        case JSON_TYPE_VECTOR:
        case JSON_TYPE_LIST: value[key] = WriteArray(address, types[index], elementTypes[index]); break;
        default: break;
        }
    }
    return value;
}

Json::Value CJsonObjectBase::WriteArray(void* address, int type, int elementType)
{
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
