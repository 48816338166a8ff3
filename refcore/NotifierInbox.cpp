// Received notifier events.
#include "refcore/NotifierInbox.h"

#include "core/VXCoreException.h"
#include "refcore/Device.h"
#include "refcore/InProcessNetwork.h"

namespace Vixora::RefCore {

std::vector<NotifierEvent> NotifierInbox::Received(const vxrt::Ref<Core::IVXCore>& core) {
    // As<Device> is null for a core of another implementation, which is rejected here.
    auto device = core.As<Device>();
    if (!device) {
        throw Core::VXCoreException(Core::ErrorCode::InvalidArgument,
                                    vxrt::String(u"Not a core of this library."));
    }
    return device->ReceivedEvents();
}

std::vector<NotifierEvent> NotifierInbox::Received(const std::u16string& deviceId) {
    // The cast is null both when no live member has the id and when the peer is not a Device, so
    // both cases give NotFound.
    auto device = std::dynamic_pointer_cast<Device>(InProcessNetwork::Instance().PeerOf(deviceId));
    if (!device) {
        throw Core::VXCoreException(
            Core::ErrorCode::NotFound,
            vxrt::String(u"No started device of this process has that id."));
    }
    return device->ReceivedEvents();
}

}  // namespace Vixora::RefCore
