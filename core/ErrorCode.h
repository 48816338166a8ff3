// The core's error codes, carried by VXCoreException. The numbers 1 to 13 are the contract;
// the names give them their meaning in this system (docs/CoreMeanings.md).
#pragma once

#include <cstdint>

namespace Vixora::Core {

enum class ErrorCode : std::int32_t {
    Unknown = 0,
    InvalidArgument = 1,
    NotFound = 2,
    AlreadyExists = 3,
    AccessDenied = 4,
    DeviceUnreachable = 5,
    Timeout = 6,
    Cancelled = 7,
    IOError = 8,
    NotSupported = 9,  // also the answer of a read-only native resource to every setter
    NotStarted = 10,
    AlreadyStarted = 11,
    AuthenticationFailed = 12,
    InternalError = 13,
};

}  // namespace Vixora::Core
