// What the network calls on a device that has joined it.
#pragma once

#include <string>

#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "refcore/DAVRecords.h"
#include "refcore/DeviceRecord.h"

namespace Vixora::RefCore {

// A device as the network reaches it. The network keeps only a weak reference: a device that is
// gone is skipped, never kept alive by the network. Every member is called on the thread of the
// device that sent the message, with no lock of the network held, and calls no host object.
class INetworkPeer {
public:
    virtual ~INetworkPeer() = default;

    // The network's directory changed: a device joined, changed its announcement or left. Called
    // on the thread of whichever device caused the change, with no lock of the network held; the
    // peer reads the directory again and must not deliver host events from this call.
    virtual void OnDirectoryChanged() = 0;
    // A notifier event sent to this device. Only stored: no host is called.
    virtual void OnNotifierEvent(const NotifierEvent& event) = 0;
    // This device's current announcement, as its information service gives it.
    virtual DeviceRecord Describe() = 0;
    // A device asks this registrar to register it: the answer is ErrorCode::Unknown (0) for
    // accepted, otherwise why it was refused.
    virtual Core::ErrorCode OnRegistrationRequest(const RegistrationRequest& request) = 0;
    // The registrar `registrarId` dropped this device's registration.
    virtual void OnRegistrationEnded(const std::u16string& registrarId) = 0;
    // The device `deviceId` ended its registration with this registrar.
    virtual void OnDeregistered(const std::u16string& deviceId) = 0;
    // As a registrar: a device registered with it over HTTP polls for the registrar's listing,
    // giving its own record and the address it is reached at. Throws NotFound (2) when this
    // device runs no registrar or the poller is not registered with it.
    virtual Listing OnListingPoll(const ListedDevice& poller) {
        (void)poller;
        throw Core::VXCoreException(Core::ErrorCode::NotFound,
                                    vxrt::String(u"This device runs no master registrar."));
    }
    // Runs a DAV operation on one of this device's file services. Unlike the other members this
    // calls the host's file service, on the requesting device's thread.
    virtual DAVResponse OnDAVRequest(const DAVRequest& request) = 0;
    // A device subscribes to, or unsubscribes from, the changes of one of this device's file
    // services. Subscribing throws NotFound (2) when no file service is at that URL and
    // DeviceUnreachable (5) on a device that is stopping. Both may call the host's file service.
    virtual void OnSubscribe(const std::u16string& serviceUrl,
                             const std::u16string& subscriberId) = 0;
    virtual void OnUnsubscribe(const std::u16string& serviceUrl,
                               const std::u16string& subscriberId) = 0;
    // A change that a device this one subscribed to reported.
    virtual void OnChange(const ChangeRecord& change) = 0;
};

}  // namespace Vixora::RefCore
