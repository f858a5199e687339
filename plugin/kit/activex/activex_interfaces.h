// The control's COM interfaces of the type library. Their ids, like the class ids, are the plug-in
// library's own: the factory's identity gives them.
#pragma once

#include <windows.h>
#include <dispex.h>
#include <ocidl.h>

// Both interfaces add no members to IDispatchEx: the page reaches the scripting object by name.
struct IFBControl : public IDispatchEx {};
struct IFBComJavascriptObject : public IDispatchEx {};
