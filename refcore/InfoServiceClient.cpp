// Pings and descriptions of other devices.
#include "refcore/InfoServiceClient.h"

#include "core/VXCoreException.h"
#include "refcore/Device.h"
#include "refcore/DeviceRecordConverter.h"

namespace Vixora::RefCore {

InfoServiceClient::InfoServiceClient(std::u16string deviceId, vxrt::Ref<Device> device)
    : m_deviceId(std::move(deviceId)), m_device(std::move(device)) {}

// Any VXCoreException from the description request counts as no answer. Other exceptions are not
// caught and reach the caller.
bool InfoServiceClient::Ping() {
    try {
        m_device->DescribeDevice(m_deviceId);
        return true;
    } catch (const Core::VXCoreException&) {
        return false;
    }
}

// Asks the device again on each call; nothing is cached here.
vxrt::Ref<Core::VXDeviceSpec> InfoServiceClient::GetDeviceSpecification() {
    return DeviceRecordConverter::ToSpec(m_device->DescribeDevice(m_deviceId));
}

}  // namespace Vixora::RefCore
