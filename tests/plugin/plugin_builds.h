// The builds of the plug-in library that the tests install: the shipped one, and the tests' own
// variant from the same sources whose capture under way holds other pages off for a few seconds
// in place of minutes, for the tests of that bound. The variant is never shipped.
#pragma once

#include "tests/common/build_path.h"

#include <string>

enum class PluginBuild { Shipped, ShortCaptureBound };

// The variant's bound: how long after a page's last start that has not reported another page's
// capture is refused.
constexpr unsigned kShortCaptureBoundMs = SHORT_CAPTURE_BOUND_MS;

// The variant's library file, as the prefix sees it.
inline std::wstring ShortCaptureBoundLibrary()
{
    return testing_support::FromBuildPath(SHORT_CAPTURE_BOUND_LIBRARY);
}
