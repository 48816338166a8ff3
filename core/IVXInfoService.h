// A client of one device's information service.
#pragma once

#include "core/CoreApi.h"
#include "core/VXDeviceSpec.h"
#include "runtime/Ref.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IVXInfoService {
public:
    virtual ~IVXInfoService() = default;
    virtual bool Ping() = 0;
    virtual vxrt::Ref<VXDeviceSpec> GetDeviceSpecification() = 0;
};

}  // namespace Vixora::Core
