// A device's notifier, as GetNotifier hands it out.
#pragma once

#include <memory>

#include "core/IVXNotifier.h"

namespace Vixora::RefCore {

class Device;

// Holds its device weakly: a notifier kept by a host never keeps a device alive. Once the device
// is gone, or while it is stopped, SendEvent answers NotStarted (10).
class Notifier final : public Core::IVXNotifier {
public:
    explicit Notifier(std::weak_ptr<Device> device);
    void SendEvent(vxrt::String evtType, vxrt::String payload) override;

private:
    const std::weak_ptr<Device> m_device;
};

}  // namespace Vixora::RefCore
