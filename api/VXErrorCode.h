// The error codes that native callers receive in VXException, 0 to 13.
#pragma once

#include <cstdint>

namespace Vixora {

// 1 to 13 are the core's codes of the same number; 0 is a failure without a specific code.
enum class VXErrorCode : std::int32_t {
    Unknown = 0,
    InvalidArgument = 1,
    NotFound = 2,
    AlreadyExists = 3,
    AccessDenied = 4,
    DeviceUnreachable = 5,
    Timeout = 6,
    Cancelled = 7,
    IOError = 8,
    NotSupported = 9,
    NotStarted = 10,
    AlreadyStarted = 11,
    AuthenticationFailed = 12,
    InternalError = 13,
};

}  // namespace Vixora
