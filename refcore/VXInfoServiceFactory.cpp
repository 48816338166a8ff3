// The information service and its clients.
#include "core/VXInfoServiceFactory.h"

#include "core/VXCoreException.h"

namespace Vixora::Core {

vxrt::Ref<IVXService> VXInfoServiceFactory::CreateInfoService() {
    throw VXCoreException(ErrorCode::NotSupported,
                          vxrt::String(u"The information service is not available yet."));
}

vxrt::Ref<IVXInfoService> VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String,
                                                                        vxrt::Ref<IVXCore>) {
    throw VXCoreException(ErrorCode::NotSupported,
                          vxrt::String(u"The information service is not available yet."));
}

}  // namespace Vixora::Core
