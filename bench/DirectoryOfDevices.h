// A core that sees many devices, for the device-list benchmarks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/IVXCore.h"
#include "core/VXDeviceSpec.h"
#include "refcore/DeviceRecord.h"
#include "refcore/INetworkPeer.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"

namespace Vixora::Bench {

// `n` announcements of devices with four file services each, joined to the process's in-process
// network as a network between processes would bring them in, and a native core (CreateVXCore,
// broadcast discovery) started after them that sees every one. The announced devices are not
// full devices: a thousand devices of one process would each read the whole directory at every
// join, which is what a network of that size costs to set up, not what a device list costs.
//
// Ownership: the object owns the observer core (stopped and disposed first when it goes) and the
// announcements' peers (their announcements withdrawn after the observer stopped).
class DirectoryOfDevices {
public:
    explicit DirectoryOfDevices(int n);
    ~DirectoryOfDevices();
    DirectoryOfDevices(const DirectoryOfDevices&) = delete;
    DirectoryOfDevices& operator=(const DirectoryOfDevices&) = delete;

    // The announcement of device `i` of `n`: ids, texts and URLs of everyday length.
    static RefCore::DeviceRecord Announcement(int i);
    // The core's descriptions of the first `n` announcements, as the core reports them.
    static vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>> CoreRecords(int n);

    IVXCore* Observer() const { return m_observer; }

private:
    std::vector<std::shared_ptr<RefCore::INetworkPeer>> m_peers;
    std::vector<std::u16string> m_ids;
    IVXCore* m_observer = nullptr;
};

}  // namespace Vixora::Bench
