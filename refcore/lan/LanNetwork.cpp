// The network of a process whose devices also meet the devices of other processes.
#include "refcore/lan/LanNetwork.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <random>
#include <utility>

#include "core/VXCoreException.h"
#include "refcore/discovery/DiscoveryAgent.h"
#include "refcore/discovery/DiscoveryMessage.h"
#include "refcore/http/DeviceWire.h"
#include "refcore/http/RemoteDevice.h"
#include "refcore/lan/RegistrarFeed.h"
#include "refcore/lan/RemoteChangeFeed.h"

namespace Vixora::RefCore {

using Core::ErrorCode;
using Core::VXCoreException;

namespace {

[[noreturn]] void Unreachable() {
    throw VXCoreException(ErrorCode::DeviceUnreachable,
                          vxrt::String(u"The device is not on the network."));
}

std::uint64_t NewInstance() {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    return random() | 1;  // never 0, which stands for "no instance"
}

std::u16string FromAscii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

LanNetwork& LanNetwork::Instance() {
    // Deliberately never destroyed: devices may stop while the process exits.
    static auto* network =
        new LanNetwork(InProcessNetwork::Instance(), DiscoverySettings::FromEnvironment());
    return *network;
}

LanNetwork::LanNetwork(InProcessNetwork& local, DiscoverySettings settings)
    : m_local(local), m_settings(std::move(settings)) {}

LanNetwork::~LanNetwork() {
    m_sweeper.request_stop();
    m_sweepWake.notify_all();
    m_sweeper = {};
    std::map<std::u16string, Agent> agents;
    std::map<std::pair<std::u16string, std::u16string>, std::unique_ptr<RemoteChangeFeed>> feeds;
    std::map<Registration, Listed> listings;
    {
        std::lock_guard lock(m_Mutex);
        agents.swap(m_agents);
        feeds.swap(m_feeds);
        listings.swap(m_listings);
    }
    listings.clear();
    {
        // A callback that ended its own feed may still be under way on that feed's thread.
        std::unique_lock lock(m_Mutex);
        m_callbacksDone.wait(lock, [&] { return m_callbacks == 0; });
    }
    for (auto& [id, agent] : agents) {
        if (agent.agent) {
            agent.agent->Stop();
        }
    }
    agents.clear();
    feeds.clear();
    if (m_io) {
        m_io->stop();
        m_ioThread = {};
    }
}

bool LanNetwork::Listens(const DeviceRecord& record) {
    return record.broadcastDiscovery || record.peerToPeer || record.registrarPort > 0 ||
           !record.registrarIds.empty();
}

std::u16string LanNetwork::WithHost(const std::u16string& url, const std::string& address) {
    std::size_t schemeEnd = 0;
    if (url.starts_with(u"http://")) {
        schemeEnd = 7;
    } else if (url.starts_with(u"https://")) {
        schemeEnd = 8;
    } else {
        return url;
    }
    // The authority runs to the first '/'; its port, if any, follows the host (an IPv6 host is
    // in brackets).
    const auto authorityEnd = std::min(url.find(u'/', schemeEnd), url.size());
    std::size_t hostEnd = authorityEnd;
    if (url[schemeEnd] == u'[') {
        const auto close = url.find(u']', schemeEnd);
        hostEnd = close < authorityEnd ? close + 1 : authorityEnd;
    } else {
        const auto colon = url.find(u':', schemeEnd);
        hostEnd = colon < authorityEnd ? colon : authorityEnd;
    }
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return url.substr(0, schemeEnd) + FromAscii(host) + url.substr(hostEnd);
}

DiscoveryMessage LanNetwork::MessageOf(const DeviceRecord& record, std::uint64_t instance) const {
    DiscoveryMessage message;
    message.instance = instance;
    message.httpPort = static_cast<std::uint16_t>(record.httpPort);
    message.intervalMs = static_cast<std::uint32_t>(m_settings.interval.count());
    message.device = record;
    message.fingerprint = record.fingerprint;
    return message;
}

void LanNetwork::EnsureIoThreadLocked() {
    if (m_io) {
        return;
    }
    m_io = std::make_unique<boost::asio::io_context>(1);
    m_ioThread = std::jthread([io = m_io.get()] {
        auto work = boost::asio::make_work_guard(*io);
        io->run();
    });
}

void LanNetwork::StartAgent(const DeviceRecord& record) {
    const auto id = record.id;
    const auto instance = NewInstance();
    boost::asio::io_context* io = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        if (m_agents.contains(id)) {
            return;
        }
        EnsureIoThreadLocked();
        io = m_io.get();
        // Held before the agent starts, so that the answers to its first announcement count.
        m_agents.emplace(id, Agent{nullptr, instance});
        m_ownInstances.insert(instance);
    }
    auto agent = std::make_shared<DiscoveryAgent>(
        *io, m_settings,
        [this, id](const DiscoveryMessage& message, const std::string& from) {
            OnHeard(id, message, from);
        },
        [this, id](const std::u16string& lost) { OnLost(id, lost); });
    try {
        agent->Start(MessageOf(record, instance));
    } catch (...) {
        std::lock_guard lock(m_Mutex);
        m_agents.erase(id);
        throw;
    }
    bool left = false;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_agents.find(id);
        if (it != m_agents.end() && it->second.instance == instance) {
            it->second.agent = agent;
        } else {
            left = true;  // the device left while its agent started
        }
    }
    if (left) {
        agent->Stop();
    }
}

void LanNetwork::StopAgent(const std::u16string& deviceId) {
    std::shared_ptr<DiscoveryAgent> agent;
    bool changed = false;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_agents.find(deviceId);
        if (it == m_agents.end()) {
            return;
        }
        agent = std::move(it->second.agent);
        m_agents.erase(it);
        // What only this device heard is gone with it.
        for (auto remote = m_remotes.begin(); remote != m_remotes.end();) {
            remote->second.heardBy.erase(deviceId);
            if (!remote->second.Kept()) {
                remote = m_remotes.erase(remote);
                changed = true;
            } else {
                ++remote;
            }
        }
    }
    // Says goodbye; waits for the I/O thread to finish a callback under way, which may wait for
    // m_Mutex: so never under it.
    if (agent) {
        agent->Stop();
    }
    if (changed) {
        m_local.NotifyMembers();
    }
}

void LanNetwork::OnHeard(const std::u16string& listenerId, const DiscoveryMessage& message,
                         const std::string& from) {
    const auto& heard = message.device;
    // Devices of this process meet in process; their announcements come back by loopback.
    if (heard.id.empty() || m_local.PeerOf(heard.id)) {
        return;
    }
    DeviceRecord record = heard;
    for (auto& service : record.services) {
        service.url = WithHost(service.url, from);
    }
    record.httpPort = message.httpPort;
    // The certificate the device's endpoint serves, for clients to check their first contact.
    record.fingerprint = message.fingerprint;
    bool changed = false;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_agents.contains(listenerId) || m_ownInstances.contains(message.instance)) {
            // The listening device is leaving, or this is an announcement of a device of this
            // process that arrives after it left.
            return;
        }
        auto& remote = m_remotes[heard.id];
        // A device heard over IPv4 and IPv6 keeps the IPv4 address, which URLs name plainly.
        const bool keepAddress = !remote.address.empty() && remote.address != from &&
                                 remote.instance == message.instance &&
                                 from.find(':') != std::string::npos;
        if (keepAddress) {
            remote.heardBy.insert(listenerId);
            return;
        }
        changed = remote.record != record || remote.address != from ||
                  remote.instance != message.instance;
        remote.record = std::move(record);
        remote.address = from;
        remote.httpPort = message.httpPort;
        remote.instance = message.instance;
        remote.heardBy.insert(listenerId);
    }
    if (changed) {
        m_local.NotifyMembers();
    }
}

void LanNetwork::OnLost(const std::u16string& listenerId, const std::u16string& deviceId) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_remotes.find(deviceId);
        if (it == m_remotes.end()) {
            return;
        }
        it->second.heardBy.erase(listenerId);
        if (it->second.Kept()) {
            return;
        }
        m_remotes.erase(it);
    }
    m_local.NotifyMembers();
}

void LanNetwork::Join(const DeviceRecord& record, std::weak_ptr<INetworkPeer> peer) {
    m_local.Join(record, std::move(peer));
    if (Listens(record)) {
        try {
            StartAgent(record);
        } catch (...) {
            m_local.Leave(record.id);
            throw;
        }
    }
}

void LanNetwork::Update(const DeviceRecord& record, std::uint64_t revision) {
    m_local.Update(record, revision);
    // Announce what the in-process directory kept: of two updates that raced, the newer one.
    DeviceRecord current;
    bool joined = false;
    for (auto& r : m_local.Directory()) {
        if (r.id == record.id) {
            current = std::move(r);
            joined = true;
            break;
        }
    }
    if (!joined) {
        return;
    }
    // A registration over HTTP counts from the announcement that names it; a later one without
    // it ended it (the device deregistered, or the registrar dropped it).
    std::vector<Registration> ended;
    {
        std::lock_guard lock(m_Mutex);
        for (auto it = m_listings.lower_bound({current.id, u""});
             it != m_listings.end() && it->first.first == current.id; ++it) {
            const bool named = std::find(current.registrarIds.begin(), current.registrarIds.end(),
                                         it->first.second) != current.registrarIds.end();
            if (named) {
                it->second.confirmed = true;
                it->second.feed->Wake();  // the registrar keeps the new record at once
            } else if (it->second.confirmed) {
                ended.push_back(it->first);
            }
        }
    }
    for (const auto& registration : ended) {
        EndListingFeed(registration);
    }
    if (!Listens(current)) {
        StopAgent(current.id);
        return;
    }
    std::shared_ptr<DiscoveryAgent> agent;
    std::uint64_t instance = 0;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_agents.find(current.id);
        if (it == m_agents.end()) {
            agent = nullptr;
        } else if (!it->second.agent) {
            return;  // still starting: it announces the record it was started with
        } else {
            agent = it->second.agent;
            instance = it->second.instance;
        }
    }
    if (agent) {
        agent->Announce(MessageOf(current, instance));
    } else {
        StartAgent(current);
    }
}

void LanNetwork::Leave(const std::u16string& deviceId) {
    StopAgent(deviceId);
    std::vector<Registration> registrations;
    bool changed = false;
    {
        std::lock_guard lock(m_Mutex);
        for (const auto& [registration, listed] : m_listings) {
            if (registration.first == deviceId) {
                registrations.push_back(registration);
            }
        }
        // A registrar's listed devices stay until it has told each that its registration
        // ended (EndRegistration, which the leaving device sends next), or until they expire:
        // no registration with it counts any more, so nobody sees them through it.
    }
    for (const auto& registration : registrations) {
        EndListingFeed(registration);
    }
    if (changed) {
        m_local.NotifyMembers();
    }
    std::vector<std::unique_ptr<RemoteChangeFeed>> feeds;
    {
        std::lock_guard lock(m_Mutex);
        for (auto it = m_feeds.begin(); it != m_feeds.end();) {
            if (it->first.second == deviceId) {
                feeds.push_back(std::move(it->second));
                it = m_feeds.erase(it);
            } else {
                ++it;
            }
        }
    }
    feeds.clear();
    m_local.Leave(deviceId);
}

std::vector<DeviceRecord> LanNetwork::Directory() {
    auto records = m_local.Directory();
    std::lock_guard lock(m_Mutex);
    for (const auto& [id, remote] : m_remotes) {
        records.push_back(remote.record);
    }
    return records;
}

bool LanNetwork::IsRemote(const std::u16string& deviceId) {
    if (m_local.PeerOf(deviceId)) {
        return false;
    }
    std::lock_guard lock(m_Mutex);
    return m_remotes.contains(deviceId);
}

RemoteDevice LanNetwork::Reach(const Where& where) {
    return RemoteDevice(where.address, where.port, std::chrono::seconds(30), where.fingerprint);
}

LanNetwork::Where LanNetwork::RemoteEndpoint(const std::u16string& deviceId) {
    std::lock_guard lock(m_Mutex);
    auto it = m_remotes.find(deviceId);
    if (it == m_remotes.end() || it->second.httpPort == 0) {
        Unreachable();
    }
    return Where{it->second.address, it->second.httpPort, it->second.record.fingerprint};
}

void LanNetwork::SendEvent(const std::u16string& toId, const NotifierEvent& event) {
    if (m_local.PeerOf(toId)) {
        m_local.SendEvent(toId, event);
        return;
    }
    const auto where = RemoteEndpoint(toId);
    Reach(where).SendEvent(event);
}

DeviceRecord LanNetwork::Describe(const std::u16string& deviceId) {
    if (m_local.PeerOf(deviceId)) {
        return m_local.Describe(deviceId);
    }
    const auto where = RemoteEndpoint(deviceId);
    auto record = Reach(where).Describe();
    for (auto& service : record.services) {
        service.url = WithHost(service.url, where.address);
    }
    record.httpPort = where.port;
    return record;
}

std::u16string LanNetwork::Register(const std::u16string& hostname, std::int32_t port,
                                    const RegistrationRequest& request) {
    try {
        return m_local.Register(hostname, port, request);
    } catch (const VXCoreException& e) {
        if (e.get_Code() != ErrorCode::NotFound || port <= 0 || port > 65535) {
            throw;
        }
    }
    // No registrar of this process there: one of another process or machine may listen.
    const auto host = vxrt::String(hostname).ToUtf8();
    const auto registrarId = RemoteDevice(host, static_cast<std::uint16_t>(port)).Register(request);
    // Its listing makes the registrar and its devices seen where discovery does not reach.
    StartListingFeed(request, host, static_cast<std::uint16_t>(port), registrarId);
    return registrarId;
}

void LanNetwork::Deregister(const std::u16string& registrarId, const std::u16string& deviceId) {
    if (m_local.PeerOf(registrarId)) {
        m_local.Deregister(registrarId, deviceId);
        return;
    }
    EndListingFeed({deviceId, registrarId});
    // Where the registrar was registered with over HTTP, else where it was heard.
    std::optional<Where> where;
    {
        std::lock_guard lock(m_Mutex);
        if (auto known = m_registrars.find(registrarId); known != m_registrars.end()) {
            where = known->second;
            const bool stillUsed =
                std::any_of(m_listings.begin(), m_listings.end(),
                            [&](const auto& l) { return l.first.second == registrarId; });
            if (!stillUsed) {
                m_registrars.erase(known);
            }
        }
    }
    try {
        if (!where) {
            where = RemoteEndpoint(registrarId);
        }
        Reach(*where).Deregister(registrarId, deviceId);
    } catch (const VXCoreException&) {
        // A registrar that is gone has nothing to end.
    }
}

void LanNetwork::EndRegistration(const std::u16string& deviceId,
                                 const std::u16string& registrarId) {
    if (m_local.PeerOf(deviceId)) {
        m_local.EndRegistration(deviceId, registrarId);
        return;
    }
    try {
        const auto where = RemoteEndpoint(deviceId);
        Reach(where).EndRegistration(deviceId, registrarId);
    } catch (const VXCoreException&) {
        // A device that is gone has nothing to end; its next poll finds itself forgotten.
    }
    EndListing(registrarId, deviceId);
}

DAVResponse LanNetwork::SendDAVRequest(const std::u16string& deviceId, const DAVRequest& request) {
    return m_local.SendDAVRequest(deviceId, request);
}

void LanNetwork::Subscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                           const std::u16string& subscriberId) {
    if (m_local.PeerOf(servingId)) {
        m_local.Subscribe(servingId, serviceUrl, subscriberId);
        return;
    }
    const auto where = RemoteEndpoint(servingId);
    RemoteChangeFeed* feed = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        auto& slot = m_feeds[{servingId, subscriberId}];
        if (!slot) {
            // Changes name the serving device's own URL; the subscriber knows the one it heard.
            slot = std::make_unique<RemoteChangeFeed>(
                where.address, where.port, where.fingerprint, subscriberId,
                [this, subscriberId, address = where.address](const ChangeRecord& change) {
                    auto copy = change;
                    copy.serviceUrl = WithHost(change.serviceUrl, address);
                    m_local.SendChange(subscriberId, copy);
                });
        }
        feed = slot.get();
    }
    // The feed stays until its last service is removed or the subscriber leaves; a feed is only
    // destroyed on those paths, which the subscribing device does not run concurrently with
    // its own Subscribe.
    feed->Add(serviceUrl);
}

void LanNetwork::Unsubscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                             const std::u16string& subscriberId) {
    if (m_local.PeerOf(servingId)) {
        m_local.Unsubscribe(servingId, serviceUrl, subscriberId);
        return;
    }
    RemoteChangeFeed* feed = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_feeds.find({servingId, subscriberId});
        if (it == m_feeds.end()) {
            return;
        }
        feed = it->second.get();
    }
    // As in Subscribe: only the subscriber's own Unsubscribe and Leave remove its feeds.
    if (feed->Remove(serviceUrl)) {
        return;
    }
    std::unique_ptr<RemoteChangeFeed> ended;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_feeds.find({servingId, subscriberId});
        if (it != m_feeds.end() && it->second.get() == feed) {
            ended = std::move(it->second);
            m_feeds.erase(it);
        }
    }
}

void LanNetwork::SendChange(const std::u16string& subscriberId, const ChangeRecord& change) {
    m_local.SendChange(subscriberId, change);
}

std::u16string LanNetwork::ServiceUrl(const std::u16string& deviceId, const std::u16string& path) {
    return m_local.ServiceUrl(deviceId, path);
}

}  // namespace Vixora::RefCore

namespace Vixora::RefCore {

void LanNetwork::StartListingFeed(const RegistrationRequest& request, const std::string& host,
                                  std::uint16_t port, const std::u16string& registrarId) {
    const Registration registration{request.deviceId, registrarId};
    std::unique_ptr<RegistrarFeed> replaced;
    std::lock_guard lock(m_Mutex);
    const auto generation = ++m_nextGeneration;
    auto feed = std::make_unique<RegistrarFeed>(
        host, port, request.userName, request.password,
        [this, id = request.deviceId]() -> std::optional<DeviceRecord> {
            for (auto& r : m_local.Directory()) {
                if (r.id == id) {
                    return std::move(r);
                }
            }
            return std::nullopt;
        },
        [this, registration, generation](const std::optional<Listing>& listing) {
            CallbackScope scope(*this);
            OnListing(registration, generation, listing);
        },
        [this, registration, generation] {
            CallbackScope scope(*this);
            OnListingForgotten(registration, generation);
        });
    auto& listed = m_listings[registration];
    replaced = std::move(listed.feed);
    listed = Listed{std::move(feed), generation, false, host};
    m_registrars[registrarId] = Where{host, port, {}};
    // `replaced` goes after the lock is released (declared before it): its destructor only
    // hands its thread to the reaper.
}

LanNetwork::CallbackScope::CallbackScope(LanNetwork& network) : m_network(network) {
    std::lock_guard lock(m_network.m_Mutex);
    ++m_network.m_callbacks;
}

LanNetwork::CallbackScope::~CallbackScope() {
    std::lock_guard lock(m_network.m_Mutex);
    if (--m_network.m_callbacks == 0) {
        m_network.m_callbacksDone.notify_all();
    }
}

void LanNetwork::EndListingFeed(const Registration& registration) {
    std::unique_ptr<RegistrarFeed> ended;
    bool changed = false;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_listings.find(registration);
        if (it == m_listings.end()) {
            return;
        }
        ended = std::move(it->second.feed);
        m_listings.erase(it);
        changed = DropListedLocked(registration);
    }
    ended.reset();
    if (changed) {
        m_local.NotifyMembers();
    }
}

bool LanNetwork::DropListedLocked(const Registration& registration,
                                  const std::set<std::u16string>& keep) {
    bool changed = false;
    for (auto it = m_remotes.begin(); it != m_remotes.end();) {
        if (!keep.contains(it->first) && it->second.listedBy.erase(registration) > 0 &&
            !it->second.Kept()) {
            it = m_remotes.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed;
}

void LanNetwork::OnListing(const Registration& registration, std::uint64_t generation,
                           const std::optional<Listing>& listing) {
    // The records as this process reaches them; devices of this process meet in process.
    std::vector<std::pair<DeviceRecord, std::string>> listed;
    if (listing) {
        for (const auto& entry : listing->devices) {
            if (entry.record.id.empty() || entry.record.id == registration.first ||
                m_local.PeerOf(entry.record.id)) {
                continue;
            }
            listed.emplace_back(entry.record, entry.address);
        }
    }
    bool changed = false;
    {
        std::lock_guard lock(m_Mutex);
        auto feed = m_listings.find(registration);
        if (feed == m_listings.end() || feed->second.generation != generation) {
            return;  // a late answer to a feed that ended
        }
        std::set<std::u16string> now;
        for (auto& [record, address] : listed) {
            // An empty address is the registrar's own: where this process reaches it.
            const std::string where = address.empty() ? feed->second.host : address;
            for (auto& service : record.services) {
                service.url = WithHost(service.url, where);
            }
            now.insert(record.id);
            auto& remote = m_remotes[record.id];
            remote.listedBy.insert(registration);
            if (!remote.heardBy.empty()) {
                continue;  // discovery's record, heard from the device itself, stays
            }
            if (remote.record != record || remote.address != where ||
                remote.httpPort != record.httpPort) {
                remote.httpPort = static_cast<std::uint16_t>(record.httpPort);
                remote.address = where;
                remote.record = std::move(record);
                changed = true;
            }
        }
        changed = DropListedLocked(registration, now) || changed;
    }
    if (changed) {
        m_local.NotifyMembers();
    }
}

void LanNetwork::OnListingForgotten(const Registration& registration, std::uint64_t generation) {
    {
        std::lock_guard lock(m_Mutex);
        auto feed = m_listings.find(registration);
        if (feed == m_listings.end() || feed->second.generation != generation) {
            return;
        }
    }
    EndListingFeed(registration);
    {
        std::lock_guard lock(m_Mutex);
        const bool stillUsed =
            std::any_of(m_listings.begin(), m_listings.end(),
                        [&](const auto& l) { return l.first.second == registration.second; });
        if (!stillUsed) {
            m_registrars.erase(registration.second);  // nothing is left to deregister there
        }
    }
    // The registration ended at the registrar: the device hears it end, as when told.
    m_local.EndRegistration(registration.first, registration.second);
}

Listing LanNetwork::RenewListing(const std::u16string& registrarId,
                                 const std::vector<std::u16string>& registered,
                                 const ListedDevice& poller) {
    // Read before m_Mutex: the in-process network has a lock of its own.
    const auto local = m_local.Directory();
    const bool pollerIsLocal = m_local.PeerOf(poller.record.id) != nullptr;
    DeviceRecord record = poller.record;
    for (auto& service : record.services) {
        service.url = WithHost(service.url, poller.address);
    }
    const auto keepFor = 3 * m_settings.interval;
    Listing listing;
    listing.intervalMs =
        std::clamp<std::int64_t>(m_settings.interval.count(), DeviceWire::kMinListingIntervalMs,
                                 DeviceWire::kMaxListingIntervalMs);
    bool changed = false;
    {
        std::lock_guard lock(m_Mutex);
        if (!pollerIsLocal && !poller.record.id.empty()) {
            auto& remote = m_remotes[poller.record.id];
            remote.pollsUntil[registrarId] = std::chrono::steady_clock::now() + keepFor;
            if (remote.heardBy.empty() &&
                (remote.record != record || remote.address != poller.address)) {
                remote.address = poller.address;
                remote.httpPort = static_cast<std::uint16_t>(record.httpPort);
                remote.record = std::move(record);
                changed = true;
            }
            EnsureSweeperLocked();
        }
        // The registrar first, then the devices registered with it, each where it is reached
        // (a device of this process where the registrar is).
        for (const auto& r : local) {
            if (r.id == registrarId) {
                listing.devices.push_back(ListedDevice{r, {}});
            }
        }
        for (const auto& id : registered) {
            if (id == poller.record.id || listing.devices.size() >= DeviceWire::kMaxListed) {
                continue;
            }
            auto isLocal = std::find_if(local.begin(), local.end(),
                                        [&](const DeviceRecord& r) { return r.id == id; });
            if (isLocal != local.end()) {
                listing.devices.push_back(ListedDevice{*isLocal, {}});
            } else if (auto remote = m_remotes.find(id); remote != m_remotes.end()) {
                auto listed = remote->second.record;
                listed.httpPort = remote->second.httpPort;
                listing.devices.push_back(ListedDevice{std::move(listed), remote->second.address});
            }
        }
    }
    if (changed) {
        m_local.NotifyMembers();
    }
    return listing;
}

void LanNetwork::EndListing(const std::u16string& registrarId, const std::u16string& deviceId) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_remotes.find(deviceId);
        if (it == m_remotes.end() || it->second.pollsUntil.erase(registrarId) == 0 ||
            it->second.Kept()) {
            return;
        }
        m_remotes.erase(it);
    }
    m_local.NotifyMembers();
}

void LanNetwork::EnsureSweeperLocked() {
    if (m_sweeper.joinable()) {
        return;
    }
    m_sweeper = std::jthread([this](std::stop_token stop) { SweepPolls(stop); });
}

void LanNetwork::SweepPolls(std::stop_token stop) {
    while (!stop.stop_requested()) {
        bool changed = false;
        {
            std::unique_lock lock(m_Mutex);
            m_sweepWake.wait_for(lock, stop, m_settings.interval, [] { return false; });
            if (stop.stop_requested()) {
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_remotes.begin(); it != m_remotes.end();) {
                std::erase_if(it->second.pollsUntil,
                              [&](const auto& poll) { return poll.second <= now; });
                if (!it->second.Kept()) {
                    it = m_remotes.erase(it);
                    changed = true;
                } else {
                    ++it;
                }
            }
        }
        if (changed) {
            m_local.NotifyMembers();
        }
    }
}

}  // namespace Vixora::RefCore
