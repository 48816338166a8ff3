// A client of one device's information service.
#pragma once

#include <string>

#include "core/IVXInfoService.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

class Device;

// Asks through the device it was made with, over the network.
class InfoServiceClient final : public Core::IVXInfoService {
public:
    InfoServiceClient(std::u16string deviceId, vxrt::Ref<Device> device);

    // True exactly while the client's core is started, sees the device (or is it) and the
    // device offers the information service and answers.
    bool Ping() override;
    // The device's description; the failures of Device::DescribeDevice.
    vxrt::Ref<Core::VXDeviceSpec> GetDeviceSpecification() override;

private:
    const std::u16string m_deviceId;
    const vxrt::Ref<Device> m_device;
};

}  // namespace Vixora::RefCore
