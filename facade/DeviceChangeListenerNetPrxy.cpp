// DeviceChangeListenerNetPrxy: device events from the core delivered to a native listener.
#include "facade/DeviceChangeListenerNetPrxy.h"

#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::Facade {

using Foundation::Converter;
using Foundation::MarshalHelper;

// The listener is borrowed: the DetachableListener base holds it, together with the mutex that
// every delivery runs under.
DeviceChangeListenerNetPrxy::DeviceChangeListenerNetPrxy(IDeviceChangeListener* listener)
    : DetachableListener(listener) {}

DeviceChangeListenerNetPrxy::~DeviceChangeListenerNetPrxy() = default;

void DeviceChangeListenerNetPrxy::OnDeviceAdded(vxrt::Ref<Core::VXDeviceSpec> deviceSpec) {
    // The spec is converted inside the delivery, under the proxy's mutex, and only while a
    // listener is still attached. A cut-off proxy does no conversion.
    Deliver([&](IDeviceChangeListener& l) { l.OnDeviceAdded(Converter::Convert(deviceSpec)); });
}

void DeviceChangeListenerNetPrxy::OnDeviceRemoved(vxrt::String deviceId) {
    Deliver(
        [&](IDeviceChangeListener& l) { l.OnDeviceRemoved(MarshalHelper::ToString(deviceId)); });
}

void DeviceChangeListenerNetPrxy::OnDeviceChanged(vxrt::Ref<Core::VXDeviceSpec> deviceSpec) {
    Deliver([&](IDeviceChangeListener& l) { l.OnDeviceChanged(Converter::Convert(deviceSpec)); });
}

void DeviceChangeListenerNetPrxy::OnConnectionStateChanged(vxrt::String deviceid,
                                                           Core::ConnectionState connectionState) {
    Deliver([&](IDeviceChangeListener& l) {
        // Both values are converted under the mutex just before the native call, and only if the
        // proxy has not been cut off.
        l.OnConnectionStateChanged(MarshalHelper::ToString(deviceid),
                                   Converter::Convert(connectionState));
    });
}

void DeviceChangeListenerNetPrxy::Dispose() {
    // Only detaches: it takes no lock and does not wait for a delivery under way, so the core may
    // call it while holding its own mutex.
    Detach();
}

}  // namespace Vixora::Facade
