// ServiceSpec: where one service of a device is reached, its kind and protocol.
#pragma once

#include "api/ServiceType.h"
#include "api/VXString.h"

namespace Vixora {

// A plain record; copies deep-copy the strings.
struct ServiceSpec {
    VXString url;
    ServiceType type = ServiceType::None;
    VXString protocol;
};

}  // namespace Vixora
