/*
 * Converts values both ways between the browser's NPVariant and the kit's variant. Incoming
 * strings are copied and incoming objects are retained and handed to the host to wrap, so the
 * result no longer depends on the browser's variant. Outgoing strings are copied into browser
 * memory and outgoing objects are retained, so the receiver owns what it gets. A string that
 * cannot be allocated, or an object that is not an NPObjectAPI wrapper, becomes null instead of
 * raising an error.
 */
#include "plugin/kit/npapi/np_variant.h"

#include "plugin/kit/npapi/np_object_api.h"
#include "plugin/kit/npapi/npapi_browser_funcs.h"
#include "plugin/kit/scripting/utf_convert.h"

#include <cstring>
#include <limits>

namespace FB {
namespace Npapi {

namespace {

void SetString(const std::string& utf8, NPVariant& out)
{
    // One extra byte for the terminating zero, which is copied along with the text; UTF8Length
    // leaves it out, so "abc" allocates 4 bytes and sets a length of 3.
    auto* characters = static_cast<NPUTF8*>(BrowserFuncs().memalloc(utf8.size() + 1));
    if (!characters) {
        out.type = NPVariantType_Null;
        return;
    }
    std::memcpy(characters, utf8.c_str(), utf8.size() + 1);
    out.type = NPVariantType_String;
    out.value.stringValue.UTF8Characters = characters;
    out.value.stringValue.UTF8Length = static_cast<uint32_t>(utf8.size());
}

void SetObject(const JSObjectPtr& object, NPVariant& out)
{
    // Set to null first, so each early return leaves a valid value.
    out.type = NPVariantType_Null;
    // Only NPObjectAPI wrappers carry an NPObject; any other JSObject is sent as null.
    auto* wrapper = dynamic_cast<NPObjectAPI*>(object.get());
    NPObject* npObject = wrapper ? wrapper->GetNPObject() : nullptr;
    if (!npObject)
        return;
    out.type = NPVariantType_Object;
    // The receiver gets its own reference, apart from the one the wrapper keeps.
    out.value.objectValue = BrowserFuncs().retainobject(npObject);
}

} // namespace

variant FromNPVariant(const NPVariant& value, const NpapiBrowserHostPtr& host)
{
    switch (value.type) {
    case NPVariantType_Null: return variant(FBNull());
    case NPVariantType_Bool: return variant(value.value.boolValue);
    case NPVariantType_Int32: return variant(static_cast<int>(value.value.intValue));
    case NPVariantType_Double: return variant(value.value.doubleValue);
    case NPVariantType_String:
        // The length comes from UTF8Length, so the text need not be zero-terminated and may
        // contain zero bytes.
        return variant(std::string(value.value.stringValue.UTF8Characters,
                                   value.value.stringValue.UTF8Length));
    case NPVariantType_Object:
        // Without a host to own a wrapper the object cannot be held, so it arrives as null.
        if (!host || !value.value.objectValue)
            return variant(FBNull());
        // WrapObject takes over the reference added here, while the browser keeps its own.
        return variant(host->WrapObject(BrowserFuncs().retainobject(value.value.objectValue)));
    // Void and any unknown type become an empty variant.
    default: return variant();
    }
}

VariantList FromNPVariants(const NPVariant* values, uint32_t count, const NpapiBrowserHostPtr& host)
{
    VariantList list;
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(FromNPVariant(values[i], host));
    return list;
}

void ToNPVariant(const variant& value, NPVariant& out)
{
    if (value.is_null()) {
        out.type = NPVariantType_Null;
    } else if (value.is_bool()) {
        out.type = NPVariantType_Bool;
        out.value.boolValue = value.get_bool();
    } else if (value.is_integer() && value.get_integer() >= std::numeric_limits<int32_t>::min() &&
               value.get_integer() <= std::numeric_limits<int32_t>::max()) {
        // Only integers within the int32 range go as Int32; 3000000000 is above 2147483647 and
        // goes as a Double through the next branch.
        out.type = NPVariantType_Int32;
        out.value.intValue = static_cast<int32_t>(value.get_integer());
    } else if (value.is_integer() || value.is_double()) {
        out.type = NPVariantType_Double;
        out.value.doubleValue = value.convert_to_double();
    } else if (value.is_string()) {
        SetString(value.get_string(), out);
    } else if (value.is_wstring()) {
        SetString(wstring_to_utf8(value.get_wstring()), out);
    } else if (value.is_object()) {
        SetObject(value.get_object(), out);
    } else {
        out.type = NPVariantType_Void;
    }
}

} // namespace Npapi
} // namespace FB
