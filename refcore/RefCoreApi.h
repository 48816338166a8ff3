// Visibility of the reference core's own API (beyond the contract in core/), for tests and tools.
#pragma once

#include "platform/CallingConvention.h"

#if defined(VX_BUILDING_CORE)
#define VXREFCORE_API VX_EXPORT
#else
#define VXREFCORE_API VX_IMPORT
#endif
