// The network of a process whose devices also meet the devices of other processes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "refcore/INetwork.h"
#include "refcore/InProcessNetwork.h"
#include "refcore/discovery/DiscoverySettings.h"

namespace boost::asio {
class io_context;
}

namespace Vixora::RefCore {

class DiscoveryAgent;
class RemoteDevice;
struct DiscoveryMessage;
class RemoteChangeFeed;
class RegistrarFeed;

// Devices of this process meet as on the in-process network, which this network keeps beside
// it; devices of other processes and machines are found by UDP discovery and reached over HTTP.
//
// Each joined device that meets others (broadcast discovery, peer-to-peer mode, a master
// registrar, or a registration with one) has its own discovery agent, announcing the device's
// record and hearing the others. A device heard by any agent is a remote device: its record, with
// service URLs naming the address it was heard from, is in the directory until every agent that
// heard it lost it (a goodbye, or silence for three of its intervals). Which device sees which is
// decided by the devices themselves (DeviceRecord::Sees), as in-process.
//
// Registrars list their devices where discovery does not reach: a local device that registered
// over HTTP with a registrar of another process polls the registrar's listing (a RegistrarFeed
// per registration), and the registrar's record and those of the devices registered with it
// are remote devices too, while the registration lasts and the registrar answers. As a
// registrar, a local device keeps the record of each device that polls it while the device
// polls (three of the registrar's intervals at most between polls) and it stays registered.
// A remote device stays while any of these holds it; a record heard by discovery is preferred
// to a listed one.
//
// Threads: every agent and its callbacks run on one I/O thread that this network owns while at
// least one agent exists; each registrar feed polls on a thread of its own, and one sweeper
// thread drops the records of devices that stopped polling a registrar of this process. m_Mutex
// guards the agents, the remote table, the change feeds and the registrar feeds; it is never held
// while a peer, an agent's Stop, a feed's destructor or a remote device is called, so peers may
// call back into the network from their notifications.
class LanNetwork final : public INetwork {
public:
    // The process's network: in-process devices from InProcessNetwork::Instance(), discovery
    // with the settings of the environment. Never destroyed, so that a device stopping during
    // the process's exit still finds it.
    static LanNetwork& Instance();

    LanNetwork(InProcessNetwork& local, DiscoverySettings settings);
    ~LanNetwork() override;
    LanNetwork(const LanNetwork&) = delete;
    LanNetwork& operator=(const LanNetwork&) = delete;

    void Join(const DeviceRecord& record, std::weak_ptr<INetworkPeer> peer) override;
    void Update(const DeviceRecord& record, std::uint64_t revision) override;
    void Leave(const std::u16string& deviceId) override;
    std::vector<DeviceRecord> Directory() override;
    void SendEvent(const std::u16string& toId, const NotifierEvent& event) override;
    DeviceRecord Describe(const std::u16string& deviceId) override;
    // A registrar of this process first; otherwise the registrar listening at (hostname, port)
    // over HTTP, proving the request's account with Digest, whose listing the device then polls.
    std::u16string Register(const std::u16string& hostname, std::int32_t port,
                            const RegistrationRequest& request) override;
    void Deregister(const std::u16string& registrarId, const std::u16string& deviceId) override;
    void EndRegistration(const std::u16string& deviceId,
                         const std::u16string& registrarId) override;
    // Devices of this process only: a remote device's files are reached by its service URLs
    // (IsRemote), with the requesting device's credentials.
    DAVResponse SendDAVRequest(const std::u16string& deviceId, const DAVRequest& request) override;
    // For a remote serving device, a change feed polls its endpoint for the subscriber.
    void Subscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                   const std::u16string& subscriberId) override;
    void Unsubscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                     const std::u16string& subscriberId) override;
    // Subscribers of this process only: remote subscribers poll the serving device's endpoint.
    void SendChange(const std::u16string& subscriberId, const ChangeRecord& change) override;
    std::u16string ServiceUrl(const std::u16string& deviceId, const std::u16string& path) override;
    bool IsRemote(const std::u16string& deviceId) override;
    Listing RenewListing(const std::u16string& registrarId,
                         const std::vector<std::u16string>& registered,
                         const ListedDevice& poller) override;
    void EndListing(const std::u16string& registrarId, const std::u16string& deviceId) override;

    // `url` with its host replaced by `address` (an http:// or https:// URL; others unchanged).
    static std::u16string WithHost(const std::u16string& url, const std::string& address);

private:
    struct Remote {
        DeviceRecord record;  // as heard, service URLs naming `address`
        std::string address;  // where it was heard from
        std::uint16_t httpPort = 0;
        std::uint64_t instance = 0;
        std::set<std::u16string> heardBy;  // the local devices whose agents hear it
        // The registrations (local device, registrar) whose feeds' listings name it.
        std::set<std::pair<std::u16string, std::u16string>> listedBy;
        // As a device polling registrars of this process: until when each keeps it.
        std::map<std::u16string, std::chrono::steady_clock::time_point> pollsUntil;

        bool Kept() const { return !heardBy.empty() || !listedBy.empty() || !pollsUntil.empty(); }
    };
    using Registration = std::pair<std::u16string, std::u16string>;  // (local device, registrar)
    struct Listed {
        std::unique_ptr<RegistrarFeed> feed;
        std::uint64_t generation = 0;  // tells a feed's late callbacks from its successor's
        bool confirmed = false;        // the device announced the registration since
        std::string host;              // where the registrar is reached
    };
    struct Where {
        std::string address;
        std::uint16_t port = 0;
        // The certificate the device announced: its exchanges then go over TLS, held to it.
        std::string fingerprint;
    };

    static bool Listens(const DeviceRecord& record);
    DiscoveryMessage MessageOf(const DeviceRecord& record, std::uint64_t instance) const;
    void StartAgent(const DeviceRecord& record);
    void StopAgent(const std::u16string& deviceId);
    // Agent callbacks, on the I/O thread.
    void OnHeard(const std::u16string& listenerId, const DiscoveryMessage& message,
                 const std::string& from);
    void OnLost(const std::u16string& listenerId, const std::u16string& deviceId);
    // The client of a remote device's exchanges: over TLS when it announced a certificate.
    static RemoteDevice Reach(const Where& where);
    // Where a remote device's endpoint is; throws DeviceUnreachable when none is known.
    Where RemoteEndpoint(const std::u16string& deviceId);
    void EnsureIoThreadLocked();
    // Registrar feeds. Start replaces a feed of the same registration.
    void StartListingFeed(const RegistrationRequest& request, const std::string& host,
                          std::uint16_t port, const std::u16string& registrarId);
    void EndListingFeed(const Registration& registration);
    // Feed callbacks, on the feed's thread.
    void OnListing(const Registration& registration, std::uint64_t generation,
                   const std::optional<Listing>& listing);
    void OnListingForgotten(const Registration& registration, std::uint64_t generation);
    // The remote devices that only `registration`'s listing kept leave (all but `keep`);
    // returns whether any did. Requires m_Mutex.
    bool DropListedLocked(const Registration& registration,
                          const std::set<std::u16string>& keep = {});
    // Counts a feed callback under way while it exists.
    class CallbackScope {
    public:
        explicit CallbackScope(LanNetwork& network);
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;

    private:
        LanNetwork& m_network;
    };
    // Drops the records of devices that stopped polling registrars of this process.
    void SweepPolls(std::stop_token stop);
    void EnsureSweeperLocked();

    InProcessNetwork& m_local;
    const DiscoverySettings m_settings;

    std::mutex m_Mutex;
    std::unique_ptr<boost::asio::io_context> m_io;  // exists while m_ioThread runs
    std::jthread m_ioThread;
    struct Agent {
        std::shared_ptr<DiscoveryAgent> agent;  // null while it starts
        std::uint64_t instance = 0;
    };
    std::map<std::u16string, Agent> m_agents;    // by local device id
    std::map<std::u16string, Remote> m_remotes;  // by remote device id
    // The instances that agents of this process announced: their datagrams, still arriving after
    // their device left, are never taken for a remote device. One entry per device start.
    std::unordered_set<std::uint64_t> m_ownInstances;
    // Change feeds by (serving device, local subscriber).
    std::map<std::pair<std::u16string, std::u16string>, std::unique_ptr<RemoteChangeFeed>> m_feeds;
    std::map<Registration, Listed> m_listings;
    // Where the registrars registered with over HTTP are reached, for the deregistration that
    // follows the end of their listing; an entry goes with the last registration with it.
    std::map<std::u16string, Where> m_registrars;
    std::uint64_t m_nextGeneration = 0;
    // Feed callbacks under way. A callback may end its own feed (its destructor cannot wait for
    // it there), so the destructor waits for them here. Guarded by m_Mutex.
    int m_callbacks = 0;
    std::condition_variable m_callbacksDone;
    std::condition_variable_any m_sweepWake;  // with m_Mutex
    std::jthread m_sweeper;                   // while any device polled a local registrar
};

}  // namespace Vixora::RefCore
