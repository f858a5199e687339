// The NPAPI interface between a browser and a plug-in library on Windows, declared from the
// documented ABI: the types, the two function tables and the constants this kit uses.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" {

// The result code of most plug-in and browser calls, taking the NPERR_ values below.
typedef int16_t NPError;
typedef int16_t NPReason;
typedef unsigned char NPBool;
typedef char* NPMIMEType;
typedef char NPUTF8;
// An opaque handle made by the browser; it is compared and passed back, never dereferenced here.
typedef void* NPIdentifier;

// The values are fixed by the ABI shared with the browser and must not be renumbered.
enum : NPError {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
    NPERR_INVALID_PARAM = 9,
};

// The interface version this kit speaks: major 0, minor 27.
constexpr uint16_t NP_VERSION_MAJOR = 0;
constexpr uint16_t NP_VERSION_MINOR = 27;

// The browser creates one per plug-in element and passes it to every call for that instance.
typedef struct _NPP {
    void* pdata; // the plug-in's
    void* ndata; // the browser's
} NPP_t;
typedef NPP_t* NPP;

// The uint16_t fields limit clip coordinates to 0 through 65535.
typedef struct _NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
} NPRect;

// Drawable follows on as 2.
typedef enum { NPWindowTypeWindow = 1, NPWindowTypeDrawable } NPWindowType;

// The layout has to match the browser's struct field by field.
typedef struct _NPWindow {
    void* window; // HWND for a windowed plug-in
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    NPWindowType type;
} NPWindow;

// A window message for a windowless plug-in.
typedef struct _NPEvent {
    // A 16-bit message id; wParam and lParam are pointer-sized, like WPARAM and LPARAM.
    uint16_t event;
    uintptr_t wParam;
    uintptr_t lParam;
} NPEvent;

// NPP_Destroy always hands back null, so this is never filled.
typedef struct _NPSavedData {
    int32_t len;
    void* buf;
} NPSavedData;

// Values that NPP_GetValue answers or that the plug-in sets through setvalue; the gaps are values
// not declared here.
typedef enum {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVpluginScriptableNPObject = 15,
} NPPVariable;

// Values the plug-in asks the browser for through getvalue; only NPNVWindowNPObject is used.
typedef enum {
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
} NPNVariable;

// The scripting runtime.
typedef enum {
    // The declaration order gives the values 0 through 6 and must not change.
    NPVariantType_Void,
    NPVariantType_Null,
    NPVariantType_Bool,
    NPVariantType_Int32,
    NPVariantType_Double,
    NPVariantType_String,
    NPVariantType_Object,
} NPVariantType;

typedef struct _NPString {
    // Not necessarily zero-terminated; UTF8Length counts bytes.
    const NPUTF8* UTF8Characters;
    uint32_t UTF8Length;
} NPString;

struct NPObject;

typedef struct _NPVariant {
    // type selects the valid union member; a String or Object value owns memory or a reference
    // that releasevariantvalue gives back.
    NPVariantType type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
} NPVariant;

struct NPClass;

// The browser's part of every scriptable object; NPJavascriptObject derives from it, so its
// pointers pass as NPObject*.
struct NPObject {
    NPClass* _class;
    // retainobject and releaseobject change this count, and deallocate runs when it reaches zero.
    uint32_t referenceCount;
};

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                    uint32_t argCount, NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args,
                                           uint32_t argCount, NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name,
                                         const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

// Declares that the NPClass below has every field through construct.
constexpr uint32_t NP_CLASS_STRUCT_VERSION = 3;

// The field order must match the browser's; s_class in np_javascript_object.cpp fills it in this
// order.
struct NPClass {
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

// What the plug-in gives the browser.
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode,
                                  int16_t argc, char* argn[], char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* ret_value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, int variable, void* value);

// NP_GetEntryPoints sets only the typed entries; the void* ones are left as the browser gave them.
typedef struct _NPPluginFuncs {
    // The browser sets this to the bytes it allocated; NP_GetEntryPoints refuses anything smaller
    // than this struct.
    uint16_t size;
    // Written by NP_GetEntryPoints as major << 8 | minor.
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    void* newstream;
    void* destroystream;
    void* asfile;
    void* writeready;
    void* write;
    void* print;
    NPP_HandleEventProcPtr event;
    void* urlnotify;
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
} NPPluginFuncs;

// What the browser gives the plug-in; the entries this kit does not call are left untyped.
typedef struct _NPNetscapeFuncs {
    // The length in bytes of the browser's table; an older browser's table ends earlier, which
    // SetBrowserFuncs and HasRequiredBrowserFuncs allow for.
    uint16_t size;
    // Major in the high byte; NP_Initialize refuses a major above NP_VERSION_MAJOR.
    uint16_t version;
    void* geturl;
    void* posturl;
    void* requestread;
    void* newstream;
    void* write;
    void* destroystream;
    void* status;
    void* uagent;
    // The browser's allocator; memory handed to the browser, such as variant strings and
    // enumeration results, has to come from here.
    void* (*memalloc)(uint32_t size);
    void (*memfree)(void* ptr);
    void* memflush;
    void* reloadplugins;
    void* getJavaEnv;
    void* getJavaPeer;
    void* geturlnotify;
    void* posturlnotify;
    NPError (*getvalue)(NPP instance, NPNVariable variable, void* ret_value);
    NPError (*setvalue)(NPP instance, NPPVariable variable, void* value);
    void* invalidaterect;
    void* invalidateregion;
    void* forceredraw;
    NPIdentifier (*getstringidentifier)(const NPUTF8* name);
    void (*getstringidentifiers)(const NPUTF8** names, int32_t nameCount,
                                 NPIdentifier* identifiers);
    NPIdentifier (*getintidentifier)(int32_t intid);
    bool (*identifierisstring)(NPIdentifier identifier);
    // The returned text belongs to the caller, who frees it with memfree.
    NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
    int32_t (*intfromidentifier)(NPIdentifier identifier);
    NPObject* (*createobject)(NPP npp, NPClass* aClass);
    // Adds a reference and returns the same object, so a call can be used inline.
    NPObject* (*retainobject)(NPObject* obj);
    void (*releaseobject)(NPObject* obj);
    bool (*invoke)(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args,
                   uint32_t argCount, NPVariant* result);
    bool (*invokeDefault)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                          NPVariant* result);
    bool (*evaluate)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
    bool (*getproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
    bool (*setproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
    bool (*removeproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
    bool (*hasproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
    bool (*hasmethod)(NPP npp, NPObject* obj, NPIdentifier propertyName);
    // Frees a string variant's text or drops an object variant's reference.
    void (*releasevariantvalue)(NPVariant* variant);
    // Raises a script exception in the page for the current call into obj.
    void (*setexception)(NPObject* obj, const NPUTF8* message);
    void* pushpopupsenabledstate;
    void* poppopupsenabledstate;
    bool (*enumerate)(NPP npp, NPObject* obj, NPIdentifier** identifier, uint32_t* count);
    // Queues func with userData to run later on the browser's main thread.
    void (*pluginthreadasynccall)(NPP instance, void (*func)(void*), void* userData);
    // The last entry; HasRequiredBrowserFuncs measures the table up to its offset.
    bool (*construct)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                      NPVariant* result);
} NPNetscapeFuncs;

// The library's exports (by name and ordinal, see the .def file).
NPError WINAPI NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
// Receives the browser's table, which the plug-in copies.
NPError WINAPI NP_Initialize(NPNetscapeFuncs* browserFuncs);
NPError WINAPI NP_Shutdown();

} // extern "C"
