// The connection states of a device, numbered 0 to 3.
#pragma once

#include <cstdint>

namespace Vixora {

enum class ConnectionState : std::int32_t {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Unknown = 3,
};

}  // namespace Vixora
