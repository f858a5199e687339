// Script values between COM's VARIANT and the kit's FB::variant.
#pragma once

#include "plugin/kit/scripting/variant.h"

#include <boost/shared_ptr.hpp>

#include <oaidl.h>

namespace FB::ActiveX {

class ActiveXBrowserHost;

// A VARIANT that clears itself.
class ScopedVariant {
public:
    ScopedVariant() { ::VariantInit(&m_value); }
    ~ScopedVariant() { ::VariantClear(&m_value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;

    VARIANT* get() { return &m_value; }
    const VARIANT& operator*() const { return m_value; }

private:
    VARIANT m_value;
};

// Page objects (IDispatch) become objects of the host; a kind without a script meaning raises
// bad_variant_cast.
variant FromVariant(const VARIANT& value, const boost::shared_ptr<ActiveXBrowserHost>& host);

// Fills an initialised VARIANT, which the caller clears; texts become BSTRs, integers VT_I4 when
// they fit and VT_R8 otherwise.
HRESULT ToVariant(const variant& value, VARIANT* out);

} // namespace FB::ActiveX
