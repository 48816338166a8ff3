// The kinds of device, numbered 0 to 4.
#pragma once

#include <cstdint>

namespace Vixora {

enum class DeviceType : std::int32_t {
    Unknown = 0,
    Computer = 1,
    Phone = 2,
    Tablet = 3,
    Server = 4,
};

}  // namespace Vixora
