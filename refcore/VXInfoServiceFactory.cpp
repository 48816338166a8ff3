// The information service and its clients.
#include "core/VXInfoServiceFactory.h"

#include "core/VXCoreException.h"
#include "refcore/Device.h"
#include "refcore/InfoService.h"
#include "refcore/InfoServiceClient.h"

namespace Vixora::Core {

vxrt::Ref<IVXService> VXInfoServiceFactory::CreateInfoService() {
    // The service is created without a device or core. Nothing in this factory ties it to one.
    return vxrt::New<RefCore::InfoService>();
}

vxrt::Ref<IVXInfoService> VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String deviceId,
                                                                        vxrt::Ref<IVXCore> core) {
    // The client works through this library's Device type, so an IVXCore that does not cast to
    // RefCore::Device is rejected before the device id is looked at.
    auto device = core.As<RefCore::Device>();
    if (!device) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"An information client needs a core of this library."));
    }
    // Null and empty ids are both rejected. The client receives its own u16string copy of the id
    // and the device Ref.
    if (deviceId.IsNull() || deviceId.Length() == 0) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"An information client needs a device id."));
    }
    return vxrt::New<RefCore::InfoServiceClient>(std::u16string(deviceId.View()),
                                                 std::move(device));
}

}  // namespace Vixora::Core
