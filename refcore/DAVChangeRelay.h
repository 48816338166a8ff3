// The core's own change listener on a file service it serves.
#pragma once

#include <memory>
#include <string>

#include "core/IDAVChangeListener.h"

namespace Vixora::RefCore {

class Device;

// Registered once with a served file service while devices subscribe to its changes. Each report
// is copied into a record (the reported resource disposed) and sent to the subscribers; the
// relay holds its device weakly and does nothing once the device is gone.
class DAVChangeRelay final : public Core::IDAVChangeListener {
public:
    DAVChangeRelay(std::weak_ptr<Device> device, std::u16string serviceUrl);
    void OnObjectsChanged(vxrt::String deviceId, vxrt::Ref<Core::IDAVResource> resource) override;

private:
    const std::weak_ptr<Device> m_device;
    const std::u16string m_serviceUrl;
};

}  // namespace Vixora::RefCore
