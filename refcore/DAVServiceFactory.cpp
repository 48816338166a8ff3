// DAV clients and served DAV services.
#include "core/DAVServiceFactory.h"

#include "core/VXCoreException.h"

namespace Vixora::Core {

vxrt::Ref<IDAVFileService> DAVServiceFactory::CreateDAVClient(vxrt::String, vxrt::Ref<IVXCore>,
                                                              vxrt::String) {
    throw VXCoreException(ErrorCode::NotSupported,
                          vxrt::String(u"DAV clients are not available in this core yet."));
}

vxrt::Ref<IVXService> DAVServiceFactory::CreateDAVService(vxrt::Ref<IDAVFileService>) {
    throw VXCoreException(ErrorCode::NotSupported,
                          vxrt::String(u"DAV services are not available in this core yet."));
}

}  // namespace Vixora::Core
