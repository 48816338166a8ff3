// Creates DAV clients bound to a device, and core services over DAV file services.
// Defined by the linked core.
#pragma once

#include "core/CoreApi.h"
#include "core/IDAVFileService.h"
#include "core/IVXCore.h"
#include "core/IVXService.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VXCORE_API DAVServiceFactory {
public:
    static vxrt::Ref<IDAVFileService> CreateDAVClient(vxrt::String deviceId,
                                                      vxrt::Ref<IVXCore> core,
                                                      vxrt::String partition);
    static vxrt::Ref<IVXService> CreateDAVService(vxrt::Ref<IDAVFileService> fileService);
};

}  // namespace Vixora::Core
