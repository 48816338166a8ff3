// Visibility of the core contract's types: one type identity across the bridge and the core.
#pragma once

#include "platform/CallingConvention.h"

// The linked core exports the contract's classes (exceptions, factories, records); the bridge and
// hosts import them. The contract's interfaces, declared in headers alone, belong to no module
// and are marked VX_SHARED_TYPE instead.
#if defined(VX_BUILDING_CORE)
#define VXCORE_API VX_EXPORT
#else
#define VXCORE_API VX_IMPORT
#endif
