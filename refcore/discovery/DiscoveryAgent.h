// Announces one device on the local network over UDP and reports the devices that it hears.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "refcore/discovery/DiscoveryMessage.h"
#include "refcore/discovery/DiscoverySettings.h"

namespace Vixora::RefCore {

// One per announcing device. It binds UDP 0.0.0.0:port (shared with every other agent of the
// machine through SO_REUSEADDR/SO_REUSEPORT) and, when IPv6 is on, [::]:port joined to the
// link-local group on every multicast-capable interface. It only ever sends to the broadcast
// address and the group, so every agent on the port hears every datagram.
//
// Timing: Hello at Start, again 250 ms and 1 s later, then every settings.interval; Announce
// sends a Hello at once. A device heard for the first time (or with a new instance) gets an
// Answer after a random 0-20 ms, at most one Answer per 50 ms (one Answer covers every device
// heard meanwhile, since it is broadcast). A device is lost on its Bye, or when it was not heard
// for three of its own intervals.
//
// Threads: all socket and timer work and every callback run on the io_context's thread (the
// caller owns the io_context, runs it on one thread, and destroys the agent before it).
// Start, Announce and Stop may be called from any thread; one recursive lock serialises them
// with the handlers, and callbacks run under it: Stop from another thread waits for a running
// callback to return, and a callback may call Announce or Stop of its own agent. So a thread
// must not call Stop while it holds a lock that a callback takes.
class DiscoveryAgent {
public:
    // Another device's Hello or Answer, with the sender's IP address as text.
    using OnHeard = std::function<void(const DiscoveryMessage&, const std::string& fromAddress)>;
    // A device that said Bye or fell silent.
    using OnLost = std::function<void(const std::u16string& deviceId)>;

    DiscoveryAgent(boost::asio::io_context& io, DiscoverySettings settings, OnHeard onHeard,
                   OnLost onLost);
    // Where IPv4 announcements go when the settings name no broadcast address: the broadcast
    // address of each interface that is up and can broadcast, loopback aside (empty when none;
    // the agent then sends to 255.255.255.255).
    static std::vector<boost::asio::ip::address_v4> BroadcastAddresses();
    // Stop()s.
    ~DiscoveryAgent();
    DiscoveryAgent(const DiscoveryAgent&) = delete;
    DiscoveryAgent& operator=(const DiscoveryAgent&) = delete;

    // Opens the sockets and says Hello with `self` (its kind and sequence are the agent's; its
    // intervalMs becomes settings.interval; an instance of 0 is replaced by a random one).
    // Throws VXCoreException IOError when no socket opens, InvalidArgument when `self` does not
    // encode or the settings are unusable, AlreadyStarted when called a second time (an agent
    // starts once, also after Stop).
    void Start(const DiscoveryMessage& self);
    // The announcement changed: keeps the instance and sends a Hello at once. Throws NotStarted
    // before Start, InvalidArgument when it does not encode; no effect after Stop.
    void Announce(const DiscoveryMessage& self);
    // Says Bye, closes the sockets; after it returns no callback runs. Safe from any thread,
    // including the io thread and inside a callback; idempotent.
    void Stop();

    // The instance announced since Start (0 before).
    std::uint64_t Instance() const;
    // Datagrams dropped as oversized or malformed since construction.
    std::uint64_t MalformedCount() const;
    // Datagrams of new devices ignored because settings.maxDevices were tracked already.
    std::uint64_t IgnoredCount() const;

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;  // shared with the pending socket and timer handlers
};

}  // namespace Vixora::RefCore
