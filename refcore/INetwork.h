// The network seam: every exchange between two devices goes through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "refcore/DeviceRecord.h"
#include "refcore/INetworkPeer.h"

namespace Vixora::RefCore {

// How devices meet and talk. Only plain values cross it, copied as a wire would copy them. The
// in-process network joins the devices of one process; a network between processes implements
// the same members, and nothing outside this seam needs to change for it.
//
// Threads: members may be called on any thread and never call a peer while holding a lock of
// the network, so a peer may call back into the network from its notification.
class INetwork {
public:
    virtual ~INetwork() = default;

    // Announces a started device. Throws VXCoreException AlreadyExists (3) when a device with the
    // same id has joined already. Every member, the new one included, is then notified.
    virtual void Join(const DeviceRecord& record, std::weak_ptr<INetworkPeer> peer) = 0;
    // Replaces the announcement of a joined device and notifies every member; no effect for a
    // device that has not joined.
    virtual void Update(const DeviceRecord& record) = 0;
    // Withdraws a device; the others are notified, the leaving one is not. No effect for an id
    // that has not joined.
    virtual void Leave(const std::u16string& deviceId) = 0;
    // Copies of the announcements of every joined device, in the order they joined.
    virtual std::vector<DeviceRecord> Directory() = 0;
    // The URL under which the device `deviceId` offers the service at `path`.
    virtual std::u16string ServiceUrl(const std::u16string& deviceId,
                                      const std::u16string& path) = 0;
};

}  // namespace Vixora::RefCore
