// A DAV client bound to a device: what CreateDAVClient makes.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/IDAVFileService.h"
#include "refcore/DAVRecords.h"
#include "refcore/ListenerSet.h"
#include "refcore/PendingOperations.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

class Device;

// Every operation is a request over the network to the file service that the partition picks on
// the bound device (Device::ResolveFileService, resolved at each call), made through the device
// the client was created with. The serving side's failures come back with their code and
// message. Uploads read the caller's stream to its end and close it once; downloads return a new
// stream over the bytes received, or null when the service gave none.
//
// Change listeners: the first registered listener subscribes this client's device to the served
// service's changes (the serving device registers its own listener with the service once for
// all subscribers); the last one removed ends the subscription. Listeners hear the changes on the
// client device's event thread, with the serving device's id. Registering needs the bound device
// to be seen (NotFound otherwise). A subscription lasts while both devices stay started.
class DAVClient final : public Core::IDAVFileService {
public:
    DAVClient(vxrt::Ref<Device> device, std::u16string deviceId, std::u16string partition);
    ~DAVClient() override;

    const std::u16string& DeviceId() const { return m_deviceId; }
    const std::u16string& Partition() const { return m_partition; }
    const vxrt::Ref<Device>& Owner() const { return m_device; }

    vxrt::Ref<vxrt::Stream> DownloadFile(vxrt::String uri, std::int64_t pos,
                                         std::int64_t len) override;
    void UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) override;
    void UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data, std::int64_t pos,
                           std::int64_t len) override;
    void Delete(vxrt::String uri) override;
    void CreateDir(vxrt::String uri) override;
    void Move(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) override;
    void Copy(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) override;
    // Copies from the bound device to `destDeviceID` (a device the bound device sees, or the
    // bound device itself). The destination's file service is the one that the partition of
    // this core's active DAV client for that device picks, else its first.
    void CopyRemote(vxrt::String srcUri, vxrt::String destUri, vxrt::String destDeviceID,
                    bool bOverwrite) override;
    vxrt::Ref<Core::IDAVResource> Browse(vxrt::String uri, std::int32_t depth) override;
    vxrt::Ref<Core::IDAVResource> Browse(
        vxrt::String uri, vxrt::String lastModificationTime, std::int32_t depth,
        vxrt::Array<Core::VXDAVPropertyTypes> inlcudedProperties) override;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> GetAdvPropertyNames(vxrt::String uri) override;
    vxrt::Ref<Core::IDAVResource> QueryAdvProperties(
        vxrt::String uri, vxrt::Array<Core::VXDAVPropertyTypes> props) override;
    void SetProperty(vxrt::String uri, vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) override;
    void SetProperty(vxrt::String uri, vxrt::Ref<Core::IVXDAVProperty> prop) override;
    void DeleteProperty(vxrt::String uri,
                        vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> removeProps) override;
    void RegisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) override;
    void UnregisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) override;
    // The operations of that kind (All: every kind) under way on this client fail with
    // Cancelled (7) at their next step; later ones are not affected.
    void CancelPendingOperations(Core::DAVFileServiceMethodType methodType) override;

private:
    // Runs `request` under `ticket`: checks for cancellation before asking and after the
    // answer; throws the serving side's failure.
    DAVResponse Run(DAVRequest request, PendingOperations::Ticket& ticket);

    const vxrt::Ref<Device> m_device;
    const std::u16string m_deviceId;
    const std::u16string m_partition;
    PendingOperations m_pending;
    const std::shared_ptr<ListenerSet<Core::IDAVChangeListener>> m_listeners;

    std::mutex m_Mutex;  // serialises listener registrations; guards the subscription below
    bool m_subscribed = false;
    std::u16string m_subscribedUrl;
};

}  // namespace Vixora::RefCore
