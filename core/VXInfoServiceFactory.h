// Creates the local information service and clients of other devices' information services.
// Defined by the linked core.
#pragma once

#include "core/CoreApi.h"
#include "core/IVXCore.h"
#include "core/IVXInfoService.h"
#include "core/IVXService.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VXCORE_API VXInfoServiceFactory {
public:
    static vxrt::Ref<IVXService> CreateInfoService();
    static vxrt::Ref<IVXInfoService> CreateInfoServiceClient(vxrt::String deviceId,
                                                             vxrt::Ref<IVXCore> core);
};

}  // namespace Vixora::Core
