// Registration of the ActiveX control: the control's registry script together with the allowed
// domains of the installation. The factory's registry update runs it; DllRegisterServer and
// DllUnregisterServer add the AppID script and the type library around it.
#pragma once

#include <windows.h>

#include "plugin/kit/registrar/registrar.h"

namespace FB::ActiveX {

// The scope of the registration being made: DllInstall with "user" asks for the current user's.
RegistrationScope CurrentRegistrationScope();

HRESULT UpdateControlRegistration(bool install);

} // namespace FB::ActiveX
