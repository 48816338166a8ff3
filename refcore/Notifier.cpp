// Sending notifier events.
#include "refcore/Notifier.h"

#include "core/VXCoreException.h"
#include "refcore/Device.h"

namespace Vixora::RefCore {

Notifier::Notifier(std::weak_ptr<Device> device) : m_device(std::move(device)) {}

void Notifier::SendEvent(vxrt::String evtType, vxrt::String payload) {
    // lock() is null once the device's last owner has released it, and the send then fails with
    // NotStarted.
    auto device = m_device.lock();
    if (!device) {
        throw Core::VXCoreException(Core::ErrorCode::NotStarted,
                                    vxrt::String(u"The notifier's core is gone."));
    }
    // A null String becomes an empty u16string, so a null type or payload reaches the device the
    // same as an empty one.
    device->SendNotifierEvent(evtType.IsNull() ? std::u16string() : std::u16string(evtType.View()),
                              payload.IsNull() ? std::u16string() : std::u16string(payload.View()));
}

}  // namespace Vixora::RefCore
