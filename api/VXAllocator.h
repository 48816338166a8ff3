// The module allocator: every VXString buffer comes from here and returns here, whichever module
// runs the string's code.
#pragma once

#include "platform/CallingConvention.h"

// A new block of `size` bytes. Throws std::bad_alloc when the block cannot be had, also for a
// negative size; never returns null.
VX_API void* VX_CDECL VXCoreInteropAlloc(int size);
// Returns a block from VXCoreInteropAlloc; null does nothing.
VX_API void VX_CDECL VXCoreInteropFree(void* p);
