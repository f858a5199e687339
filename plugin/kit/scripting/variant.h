// FB::variant: a value crossing between the page's script and the plug-in (void, null, bool,
// integers, doubles, UTF-8 and UTF-16 texts, page objects), with the conversions the scripting
// methods need. A value that does not convert raises FB::bad_variant_cast.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace FB {

class JSObject;
typedef boost::shared_ptr<JSObject> JSObjectPtr;

// A failure the page sees as a script exception with this message.
class script_error : public std::runtime_error {
public:
    explicit script_error(const std::string& message) : std::runtime_error(message) {}
};

// The kit's conversion error.
class bad_variant_cast : public script_error {
public:
    bad_variant_cast(const char* from, const char* to);
};

// Raised by a method wrapper when the page passes fewer arguments than the method takes.
class invalid_arguments : public script_error {
public:
    invalid_arguments() : script_error("Invalid arguments") {}
};

struct FBVoid {
    bool operator==(const FBVoid&) const { return true; }
};
struct FBNull {
    bool operator==(const FBNull&) const { return true; }
};

class variant {
public:
    variant() = default;
    variant(FBNull value) : m_value(value) {}
    variant(bool value) : m_value(value) {}
    variant(int value) : m_value(static_cast<std::int64_t>(value)) {}
    variant(long value) : m_value(static_cast<std::int64_t>(value)) {}
    variant(long long value) : m_value(static_cast<std::int64_t>(value)) {}
    variant(unsigned int value) : m_value(static_cast<std::int64_t>(value)) {}
    variant(double value) : m_value(value) {}
    variant(const char* utf8) : m_value(std::string(utf8 ? utf8 : "")) {}
    variant(const std::string& utf8) : m_value(utf8) {}
    variant(const wchar_t* utf16) : m_value(std::wstring(utf16 ? utf16 : L"")) {}
    variant(const std::wstring& utf16) : m_value(utf16) {}
    variant(const JSObjectPtr& object) : m_value(object) {}

    bool is_void() const { return std::holds_alternative<FBVoid>(m_value); }
    bool is_null() const { return std::holds_alternative<FBNull>(m_value); }
    bool is_bool() const { return std::holds_alternative<bool>(m_value); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool is_double() const { return std::holds_alternative<double>(m_value); }
    bool is_string() const { return std::holds_alternative<std::string>(m_value); }
    bool is_wstring() const { return std::holds_alternative<std::wstring>(m_value); }
    bool is_object() const { return std::holds_alternative<JSObjectPtr>(m_value); }

    // The stored value itself, for the fronts that translate it; the caller tests the kind first.
    bool get_bool() const { return std::get<bool>(m_value); }
    std::int64_t get_integer() const { return std::get<std::int64_t>(m_value); }
    double get_double() const { return std::get<double>(m_value); }
    const std::string& get_string() const { return std::get<std::string>(m_value); }
    const std::wstring& get_wstring() const { return std::get<std::wstring>(m_value); }
    const JSObjectPtr& get_object() const { return std::get<JSObjectPtr>(m_value); }

    // A text for texts, numbers and booleans.
    std::string convert_to_string() const;
    std::wstring convert_to_wstring() const;
    // Numbers in range, booleans and texts that read as a number.
    std::uint64_t convert_to_uint64() const;
    std::int64_t convert_to_int64() const;
    int convert_to_int() const;
    double convert_to_double() const;
    bool convert_to_bool() const;

    template <typename T>
    T convert_cast() const;

    // The kind's name, for error messages: "void", "null", "bool", "number", "string", "object".
    const char* type_name() const;

    bool operator==(const variant& other) const { return m_value == other.m_value; }
    bool operator!=(const variant& other) const { return !(*this == other); }

private:
    std::variant<FBVoid, FBNull, bool, std::int64_t, double, std::string, std::wstring, JSObjectPtr>
        m_value;
};

template <> inline std::string variant::convert_cast<std::string>() const { return convert_to_string(); }
template <> inline std::wstring variant::convert_cast<std::wstring>() const { return convert_to_wstring(); }
template <> inline std::uint64_t variant::convert_cast<std::uint64_t>() const { return convert_to_uint64(); }
template <> inline std::int64_t variant::convert_cast<std::int64_t>() const { return convert_to_int64(); }
template <> inline int variant::convert_cast<int>() const { return convert_to_int(); }
template <> inline double variant::convert_cast<double>() const { return convert_to_double(); }
template <> inline bool variant::convert_cast<bool>() const { return convert_to_bool(); }
template <> inline variant variant::convert_cast<variant>() const { return *this; }

typedef std::vector<variant> VariantList;
typedef std::map<std::string, variant> VariantMap;

} // namespace FB
