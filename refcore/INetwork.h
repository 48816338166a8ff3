// The network seam: every exchange between two devices goes through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refcore/DAVRecords.h"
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
    // Replaces the announcement of a joined device and notifies every member. No effect for a
    // device that has not joined, nor for a revision older than the one the network holds (two
    // threads of one device may announce out of order; the newer announcement stays).
    virtual void Update(const DeviceRecord& record, std::uint64_t revision) = 0;
    // Withdraws a device; the others are notified, the leaving one is not. No effect for an id
    // that has not joined.
    virtual void Leave(const std::u16string& deviceId) = 0;
    // Copies of the announcements of every joined device, in the order they joined.
    virtual std::vector<DeviceRecord> Directory() = 0;
    // Sends a notifier event to one device. Throws DeviceUnreachable (5) when it is not joined.
    virtual void SendEvent(const std::u16string& toId, const NotifierEvent& event) = 0;
    // Asks a device for its description. Throws DeviceUnreachable (5) when it is not joined.
    virtual DeviceRecord Describe(const std::u16string& deviceId) = 0;
    // Registers with the master registrar at (hostname, port) and returns the registrar's device
    // id. Throws NotFound (2) when no registrar answers there, or the registrar's refusal.
    virtual std::u16string Register(const std::u16string& hostname, std::int32_t port,
                                    const RegistrationRequest& request) = 0;
    // Tells the registrar that the device ended its registration; no effect when it is gone.
    virtual void Deregister(const std::u16string& registrarId, const std::u16string& deviceId) = 0;
    // Tells the device that the registrar dropped it; no effect when it is gone.
    virtual void EndRegistration(const std::u16string& deviceId,
                                 const std::u16string& registrarId) = 0;
    // Runs one DAV operation on the device that serves `request.serviceUrl`. Throws
    // DeviceUnreachable (5) when the device is not joined; the serving side's failures come back
    // in the response.
    virtual DAVResponse SendDAVRequest(const std::u16string& deviceId,
                                       const DAVRequest& request) = 0;
    // Asks the serving device to report the changes of one of its file services to
    // `subscriberId`. DeviceUnreachable (5) when it is not joined, NotFound (2) when it serves no
    // file service at that URL.
    virtual void Subscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                           const std::u16string& subscriberId) = 0;
    // Ends such a subscription; no effect when the serving device is gone.
    virtual void Unsubscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                             const std::u16string& subscriberId) = 0;
    // Sends a change report to a subscribed device; no effect when it is gone.
    virtual void SendChange(const std::u16string& subscriberId, const ChangeRecord& change) = 0;
    // The URL under which the device `deviceId` offers the service at `path`.
    virtual std::u16string ServiceUrl(const std::u16string& deviceId,
                                      const std::u16string& path) = 0;

    // As the master registrar `registrarId` of this process: the device `poller`, one of the
    // devices `registered` with it, renews its place in the registrar's listing (a network
    // between processes keeps its record until it stops polling) and gets the listing: the
    // registrar's record and those of the other registered devices. The in-process network
    // lists nothing: its devices see each other directly.
    virtual Listing RenewListing(const std::u16string& registrarId,
                                 const std::vector<std::u16string>& registered,
                                 const ListedDevice& poller) {
        (void)registrarId;
        (void)registered;
        (void)poller;
        return {};
    }
    // The registrar `registrarId` no longer lists the device `deviceId` (it deregistered).
    virtual void EndListing(const std::u16string& registrarId, const std::u16string& deviceId) {
        (void)registrarId;
        (void)deviceId;
    }

    // Whether `deviceId` is a device of another process, whose files are reached by the URLs of
    // its services rather than through this network.
    virtual bool IsRemote(const std::u16string& deviceId) {
        (void)deviceId;
        return false;
    }
};

}  // namespace Vixora::RefCore
