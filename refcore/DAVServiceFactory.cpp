// DAV clients and served DAV services.
#include "core/DAVServiceFactory.h"

#include "core/VXCoreException.h"
#include "refcore/DAVClient.h"
#include "refcore/DAVService.h"
#include "refcore/Device.h"

namespace Vixora::Core {

// Accepts only a core that is a RefCore::Device, and refuses a null or empty device id; both cases
// throw InvalidArgument.
vxrt::Ref<IDAVFileService> DAVServiceFactory::CreateDAVClient(vxrt::String deviceId,
                                                              vxrt::Ref<IVXCore> core,
                                                              vxrt::String partition) {
    auto device = core.As<RefCore::Device>();
    if (!device) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A DAV client needs a core of this library."));
    }
    if (deviceId.IsNull() || deviceId.Length() == 0) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A DAV client needs a device id."));
    }
    return vxrt::New<RefCore::DAVClient>(
        std::move(device), std::u16string(deviceId.View()),
        partition.IsNull() ? std::u16string() : std::u16string(partition.View()));
}

// A null file service is refused with InvalidArgument. Otherwise the new DAVService keeps it for
// its whole lifetime and disposes it when destroyed.
vxrt::Ref<IVXService> DAVServiceFactory::CreateDAVService(vxrt::Ref<IDAVFileService> fileService) {
    if (!fileService) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A DAV service needs a file service to serve."));
    }
    return vxrt::New<RefCore::DAVService>(std::move(fileService));
}

}  // namespace Vixora::Core
