// Out-of-line throw helpers, so that header templates raise the runtime's own exception types.
#pragma once

#include "runtime/RuntimeApi.h"

namespace vxrt {

// Raised by a member call through a null handle, string or array.
[[noreturn]] VXRT_API void ThrowNullReference();
// Raised by an element access outside an array.
[[noreturn]] VXRT_API void ThrowIndexOutOfRange();
// Raised by an argument that the callee refuses (a negative array length).
[[noreturn]] VXRT_API void ThrowArgument(const char16_t* message);

}  // namespace vxrt
