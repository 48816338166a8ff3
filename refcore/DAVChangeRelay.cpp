// Relaying a served file service's changes.
#include "refcore/DAVChangeRelay.h"

#include "refcore/DAVRecordConverter.h"
#include "refcore/Device.h"

namespace Vixora::RefCore {

DAVChangeRelay::DAVChangeRelay(std::weak_ptr<Device> device, std::u16string serviceUrl)
    : m_device(std::move(device)), m_serviceUrl(std::move(serviceUrl)) {}

void DAVChangeRelay::OnObjectsChanged(vxrt::String deviceId,
                                      vxrt::Ref<Core::IDAVResource> resource) {
    // A null resource is sent on as a change with no record.
    std::optional<ResourceRecord> record;
    if (resource) {
        // The record is made before the device is looked up, so the resource is disposed even when
        // the device is gone.
        record = DAVRecordConverter::ToRecord(resource);  // disposes the resource
    }
    if (auto device = m_device.lock()) {
        // A null device id is sent as empty text.
        device->PublishChange(
            m_serviceUrl, deviceId.IsNull() ? std::u16string() : std::u16string(deviceId.View()),
            std::move(record));
    }
}

}  // namespace Vixora::RefCore
