// The core's connection states of a device (converted toward native callers only).
#pragma once

#include <cstdint>

namespace Vixora::Core {

enum class ConnectionState : std::int32_t {
    Unknown = 0,
    Connecting = 1,
    Disconnected = 2,
    Connected = 4,
};

}  // namespace Vixora::Core
