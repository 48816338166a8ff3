// DeviceChangeListenerNetPrxy: a host's device listener as the core sees it.
#pragma once

#include "api/IDeviceChangeListener.h"
#include "core/IVXDeviceChangeListener.h"
#include "facade/DetachableListener.h"
#include "runtime/IDisposable.h"

namespace Vixora::Facade {

// Registered with the core for one native listener; converts each event and calls the listener
// on the core's thread under the proxy's mutex. Never owns the listener. The core object resets
// it when the listener is removed; disposing it cuts it off for later events as well, without
// waiting for one under way.
class DeviceChangeListenerNetPrxy final : public Core::IVXDeviceChangeListener,
                                          public vxrt::IDisposable,
                                          public DetachableListener<IDeviceChangeListener> {
public:
    explicit DeviceChangeListenerNetPrxy(IDeviceChangeListener* listener);
    ~DeviceChangeListenerNetPrxy() override;

    void OnDeviceAdded(vxrt::Ref<Core::VXDeviceSpec> deviceSpec) override;
    void OnDeviceRemoved(vxrt::String deviceId) override;
    void OnDeviceChanged(vxrt::Ref<Core::VXDeviceSpec> deviceSpec) override;
    void OnConnectionStateChanged(vxrt::String deviceid,
                                  Core::ConnectionState connectionState) override;

    void Dispose() override;
};

}  // namespace Vixora::Facade
