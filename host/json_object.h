// Binds the fields of a record to the members of one JSON object: a record registers each field
// once (member name, type code, address) and the base reads and writes them all.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

// The type code registered with each field; the same numbering gives the element kind of an
// array field. Code 5 and every code not listed are registered but neither read nor written.
enum JsonFieldType {
    JSON_TYPE_BOOL = 1,
    JSON_TYPE_INT = 2,
    JSON_TYPE_UINT = 3,
    JSON_TYPE_STRING = 4,
    JSON_TYPE_INT64 = 6,
    JSON_TYPE_UINT64 = 7,
    JSON_TYPE_OBJECT = 8,
    JSON_TYPE_CUSTOM = 9,
    JSON_TYPE_VECTOR = 10,
    JSON_TYPE_LIST = 11,
};

struct CJsonObjectBase {
    std::vector<std::string> keys;
    std::vector<void*> addresses;
    std::vector<int> types;
    std::vector<int> elementTypes;

    CJsonObjectBase() = default;
    // The registered addresses point into the record itself: a copy would write someone else's fields.
    CJsonObjectBase(const CJsonObjectBase&) = delete;
    CJsonObjectBase& operator=(const CJsonObjectBase&) = delete;
    virtual ~CJsonObjectBase() = default;

    virtual void RegisterProperties() = 0;
    // The value written for a field of JSON_TYPE_CUSTOM; the base writes an empty text.
    virtual Json::Value MakeCustomValue(const std::string& name);
    // A new element for the object array bound under name; the base has none (null).
    virtual CJsonObjectBase* CreateElementObject(const std::string& name);

    void SetProperty(std::string name, int type, void* address, int elementType);
    // The text member under name holds UTF-8, not ANSI: the writer passes it byte by byte, since
    // a byte of a multi-byte UTF-8 character is never a quote or a backslash.
    void MarkUtf8Text(const std::string& name);

    // False when the text does not parse (no field changes) or when a member cannot be converted
    // to its field's type (fields read before it keep their new values).
    bool FromJsonText(const char* text);
    // The parsing half of FromJsonText: false when the text does not parse.
    static bool ParseJsonText(const char* text, Json::Value& root);
    bool FromJsonValue(const Json::Value& root);
    // True when the combination of code and element kind has no reader.
    bool ReadArray(const std::string& name, void* address, const Json::Value& member, int type,
                   int elementType);
    bool ReadObjectVector(const std::string& name, std::vector<CJsonObjectBase*>* container,
                          const Json::Value& member);
    bool ReadObjectList(const std::string& name, std::list<CJsonObjectBase*>* container,
                        const Json::Value& member);

    // Compact text, members in the byte order of their names, texts byte for byte, one line feed
    // at the end; a record without written members is "null". Texts are walked as ANSI, character
    // by character, except this record's members marked as UTF-8.
    std::string ToJsonText();
    // The same text in UTF-8, appended to `text` in one allocation: every ANSI text is converted,
    // and a text that is ASCII or marked as UTF-8 goes out as it is, neither copied nor converted
    // on the way (a picture as base64 is a long one).
    void AppendUtf8JsonText(std::string& text);
    Json::Value ToJsonValue();
    Json::Value WriteArray(void* address, int type, int elementType);

    static Json::Value MakeBoolValue(const void* address);
    static Json::Value MakeIntValue(const void* address);
    static Json::Value MakeUIntValue(const void* address);
    static Json::Value MakeInt64Value(const void* address);
    static Json::Value MakeUInt64Value(const void* address);
    static Json::Value MakeStringValue(const void* address);

private:
    bool ReadProperty(size_t index, const Json::Value& root);
    void AppendJsonText(bool toUtf8, std::string& text);
    // The value of a property that writes a member.
    Json::Value MemberValue(size_t index);

    std::set<std::string> utf8Texts;
};

// Scalar conversions. A value that does not fit the field's type (a text or a container for a
// number, a number or a container for a text, a number out of range) raises Json::LogicError,
// which FromJsonValue turns into false.
bool JsonToBool(const Json::Value& value);
int JsonToInt(const Json::Value& value);
unsigned int JsonToUInt(const Json::Value& value);
int64_t JsonToInt64(const Json::Value& value);
uint64_t JsonToUInt64(const Json::Value& value);
std::string JsonToString(const Json::Value& value);

// Array readers: false when the member is neither an array nor null; elements are appended after
// those the container already holds. An element that does not convert raises Json::LogicError.
bool ReadBoolList(std::list<bool>* container, const Json::Value& member);
bool ReadIntVector(std::vector<int>* container, const Json::Value& member);
bool ReadIntList(std::list<int>* container, const Json::Value& member);
bool ReadUIntVector(std::vector<unsigned int>* container, const Json::Value& member);
bool ReadUIntList(std::list<unsigned int>* container, const Json::Value& member);
bool ReadStringVector(std::vector<std::string>* container, const Json::Value& member);
bool ReadStringList(std::list<std::string>* container, const Json::Value& member);
bool ReadInt64Vector(std::vector<int64_t>* container, const Json::Value& member);
bool ReadInt64List(std::list<int64_t>* container, const Json::Value& member);
bool ReadUInt64Vector(std::vector<uint64_t>* container, const Json::Value& member);
bool ReadUInt64List(std::list<uint64_t>* container, const Json::Value& member);

// Array writers: one element per container element, in order; an empty container gives null.
Json::Value WriteBoolList(const std::list<bool>* container);
Json::Value WriteIntVector(const std::vector<int>* container);
Json::Value WriteIntList(const std::list<int>* container);
Json::Value WriteUIntVector(const std::vector<unsigned int>* container);
Json::Value WriteUIntList(const std::list<unsigned int>* container);
Json::Value WriteStringVector(const std::vector<std::string>* container);
Json::Value WriteStringList(const std::list<std::string>* container);
Json::Value WriteInt64Vector(const std::vector<int64_t>* container);
Json::Value WriteInt64List(const std::list<int64_t>* container);
Json::Value WriteUInt64Vector(const std::vector<uint64_t>* container);
Json::Value WriteUInt64List(const std::list<uint64_t>* container);
Json::Value WriteObjectVector(const std::vector<CJsonObjectBase*>* container);
Json::Value WriteObjectList(const std::list<CJsonObjectBase*>* container);
