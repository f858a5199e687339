// The one place where the GUIDs of the control's interfaces (and IDispatchEx's) are defined.
#include <initguid.h>

#include "plugin/kit/activex/activex_interfaces.h"
