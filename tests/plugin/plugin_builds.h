// The builds of the plug-in library that the tests install: the shipped one, and the tests' own
// variant from the same sources whose engine holding refuses other pages for a few seconds in
// place of minutes, for the tests of that bound. The variant is never shipped.
#pragma once

#include "tests/common/build_path.h"

#include <string>

enum class PluginBuild { Shipped, ShortHoldingBound };

// The variant's bound: how long after a holding began another page's capture is refused.
constexpr unsigned kShortHoldingBoundMs = SHORT_HOLDING_BOUND_MS;

// The variant's library file, as the prefix sees it.
inline std::wstring ShortHoldingBoundLibrary()
{
    return testing_support::FromBuildPath(SHORT_HOLDING_BOUND_LIBRARY);
}
