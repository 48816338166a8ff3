// Visibility of the runtime stand-in's types: they cross every shared-library boundary.
#pragma once

#include "platform/CallingConvention.h"

// The runtime library exports its types; every other module imports them.
#if defined(VX_BUILDING_RUNTIME)
#define VXRT_API VX_EXPORT
#else
#define VXRT_API VX_IMPORT
#endif
