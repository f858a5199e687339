// The plug-in's fixed identifiers and resource ids, shared by the resource script and the code:
// plain narrow literals the resource compiler reads; C++ widens them with L"" PLUGIN_....
#pragma once

#define PLUGIN_FILE_NAME "npTuraVekCapture.dll"
#define PLUGIN_INTERNAL_NAME "npTuraVekCapture"
#define PLUGIN_MIME_TYPE "application/x-sonvikcaptureTURAVEK"
#define PLUGIN_NAME "TuraVekCapture_x86_64"
#define PLUGIN_DESCRIPTION "TuraVekCapture for Browser"
#define PLUGIN_PRODUCT_NAME "TuraVekCapture"
#define PLUGIN_VERSION_TEXT "1.0.0.0"
#define PLUGIN_VERSION_NUMBERS 1, 0, 0, 0
// MIME type, an empty extension list, the description, a closing ';'.
#define PLUGIN_MIME_DESCRIPTION PLUGIN_MIME_TYPE "::" PLUGIN_DESCRIPTION ";"

#define PLUGIN_CONTROL_CLSID "{193DB953-2868-42A8-AAD7-3FB7A8F264A2}"
#define PLUGIN_SCRIPT_OBJECT_CLSID "{6C8C23B1-0387-444C-8159-AA126DFEDC9F}"
#define PLUGIN_CONTROL_IID "{DE25F669-DAAA-458C-821D-BE11D0571F9F}"
#define PLUGIN_SCRIPT_OBJECT_IID "{5A05DA89-C782-4149-8CC6-F325D6F0DB86}"
#define PLUGIN_EVENT_SOURCE_IID "{F65FA627-4336-4E84-9AEC-B456C54D12BF}"
#define PLUGIN_PROGID "RTVos.TuraVekCapture.1"
#define PLUGIN_VERSION_INDEPENDENT_PROGID "RTVos.TuraVekCapture"
#define PLUGIN_APPID "{B415CD14-B45D-4BCA-B552-B06175C38606}"
#define PLUGIN_LIBID "{AB8500C3-454E-464D-BAD3-9B608D6123A8}"
#define PLUGIN_TYPELIB_VERSION_MAJOR 1
#define PLUGIN_TYPELIB_VERSION_MINOR 0
#define PLUGIN_TYPELIB_LCID 0x0409

// Resource ids.
#define IDR_REGISTRY_APPID 101
#define IDR_REGISTRY_CONTROL 103
#define IDS_PROJNAME 100
