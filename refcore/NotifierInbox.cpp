// Received notifier events.
#include "refcore/NotifierInbox.h"

#include "core/VXCoreException.h"
#include "refcore/Device.h"

namespace Vixora::RefCore {

std::vector<NotifierEvent> NotifierInbox::Received(const vxrt::Ref<Core::IVXCore>& core) {
    auto device = core.As<Device>();
    if (!device) {
        throw Core::VXCoreException(Core::ErrorCode::InvalidArgument,
                                    vxrt::String(u"Not a core of this library."));
    }
    return device->ReceivedEvents();
}

}  // namespace Vixora::RefCore
