// The one place where IDispatchEx's GUID is defined: mingw's import libraries lack it.
#include <initguid.h>

#include "plugin/kit/activex/activex_interfaces.h"
