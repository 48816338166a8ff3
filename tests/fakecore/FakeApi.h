// Visibility of the fake core's types: the double is a shared library like a real core.
#pragma once

#include "platform/CallingConvention.h"

// The fake core library exports its types; the tests that script it import them.
#if defined(VX_BUILDING_FAKECORE)
#define VXFAKE_API VX_EXPORT
#else
#define VXFAKE_API VX_IMPORT
#endif
