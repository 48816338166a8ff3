// What the network calls on a device that has joined it.
#pragma once

namespace Vixora::RefCore {

// A device as the network reaches it. The network keeps only a weak reference: a device that is
// gone is skipped, never kept alive by the network.
class INetworkPeer {
public:
    virtual ~INetworkPeer() = default;

    // The network's directory changed: a device joined, changed its announcement or left. Called
    // on the thread of whichever device caused the change, with no lock of the network held; the
    // peer reads the directory again and must not deliver host events from this call.
    virtual void OnDirectoryChanged() = 0;
};

}  // namespace Vixora::RefCore
