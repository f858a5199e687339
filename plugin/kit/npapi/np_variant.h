// NPVariant <-> FB::variant. Page objects become NPObjectAPI wrappers of the host; without a live
// host they become null.
#pragma once

#include "plugin/kit/npapi/npapi_browser_host.h"
#include "plugin/kit/npapi/npapi_types.h"
#include "plugin/kit/scripting/variant.h"

namespace FB {
namespace Npapi {

variant FromNPVariant(const NPVariant& value, const NpapiBrowserHostPtr& host);
VariantList FromNPVariants(const NPVariant* values, uint32_t count, const NpapiBrowserHostPtr& host);

// out holds a value the receiver releases: a text in browser memory, an object retained.
void ToNPVariant(const variant& value, NPVariant& out);

} // namespace Npapi
} // namespace FB
