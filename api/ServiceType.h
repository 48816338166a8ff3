// The kinds of service, numbered 0 (none of the known kinds) to 5.
#pragma once

#include <cstdint>

namespace Vixora {

enum class ServiceType : std::int32_t {
    None = 0,
    Info = 1,
    FileService = 2,
    Notifier = 3,
    MediaServer = 4,
    Custom = 5,
};

}  // namespace Vixora
