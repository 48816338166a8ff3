// DeviceSpec: one device with its services.
#pragma once

#include "api/DeviceType.h"
#include "api/ServiceSpec.h"
#include "api/VXArray.h"
#include "api/VXString.h"

namespace Vixora {

// A plain record; copies deep-copy the strings and share the service array's container.
struct DeviceSpec {
    DeviceType type = DeviceType::Unknown;
    VXString id;
    VXString name;
    VXString status;
    VXString osVersion;
    int isPrimary = 0;  // 0 or 1
    VXArray<ServiceSpec> services;
};

}  // namespace Vixora
