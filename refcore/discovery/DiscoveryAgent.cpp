// The discovery agent: UDP sockets, the Hello/Answer/Bye schedule and the table of heard devices.
#include "refcore/discovery/DiscoveryAgent.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#endif

#include "core/VXCoreException.h"
#include "refcore/discovery/DiscoveryCodec.h"

namespace Vixora::RefCore {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
using Core::ErrorCode;
using Core::VXCoreException;
using std::chrono::milliseconds;

namespace {

// The second and third Hello are timed from m_startTime, not from the Hello before them: 250 ms
// and 1000 ms after Start.
constexpr milliseconds kSecondHello{250};
constexpr milliseconds kThirdHello{1000};
// Each Answer waits a random 0 to 20 ms, and two Answers from this agent are at least 50 ms apart;
// ScheduleAnswer applies both.
constexpr milliseconds kMaxAnswerDelay{20};
constexpr milliseconds kAnswerSpacing{50};
// A peer is lost once lastHeard plus three of its own intervals has passed. For example, a peer
// announcing every 2000 ms is dropped 6000 ms after it was last heard.
constexpr int kSilentIntervals = 3;

// The indexes of the interfaces that are up and can carry IPv6 multicast.
std::vector<unsigned> MulticastInterfaces() {
    // The result is empty on Windows or when getifaddrs fails. OpenV6 then joins no group and
    // returns null.
    std::vector<unsigned> indexes;
#if !defined(_WIN32)
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return indexes;
    }
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface is listed once per address, so one with several IPv6 addresses appears more
        // than once; the index check below keeps each interface index only once.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6 ||
            (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_MULTICAST) == 0) {
            continue;
        }
        // if_nametoindex returns 0 for a name it cannot resolve, and such entries are left out.
        const unsigned index = if_nametoindex(a->ifa_name);
        if (index != 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end()) {
            indexes.push_back(index);
        }
    }
#endif
    return indexes;
}

}  // namespace

std::vector<asio::ip::address_v4> DiscoveryAgent::BroadcastAddresses() {
    // The result is empty on Windows or when getifaddrs fails, and Send then falls back to
    // 255.255.255.255.
    std::vector<asio::ip::address_v4> addresses;
#if !defined(_WIN32)
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
            (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_BROADCAST) == 0 ||
            (a->ifa_flags & IFF_LOOPBACK) != 0 || a->ifa_broadaddr == nullptr ||
            a->ifa_broadaddr->sa_family != AF_INET) {
            continue;
        }
        sockaddr_in in{};
        // The broadcast sockaddr is copied into a sockaddr_in rather than cast. ntohl turns the
        // network-order address into the host-order integer that address_v4 takes.
        std::memcpy(&in, a->ifa_broadaddr, sizeof in);
        const asio::ip::address_v4 address(ntohl(in.sin_addr.s_addr));
        // An address given without its broadcast address reports 0.0.0.0, which names this host.
        if (!address.is_unspecified() &&
            std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
#endif
    return addresses;
}

// Everything below m_mutex is guarded by it; handlers take it first and return at once when the
// agent has stopped. Handlers hold a shared_ptr to the Impl, so it lives until the last of them
// has run or been destroyed with the io_context.
class DiscoveryAgent::Impl : public std::enable_shared_from_this<Impl> {
public:
    // Settings and callbacks are fixed at construction. The generator is seeded once and supplies
    // both random instance ids and Answer delays.
    Impl(asio::io_context& io, DiscoverySettings settings, OnHeard onHeard, OnLost onLost)
        : m_io(io),
          m_settings(std::move(settings)),
          m_onHeard(std::move(onHeard)),
          m_onLost(std::move(onLost)),
          m_helloTimer(io),
          m_answerTimer(io),
          m_sweepTimer(io),
          m_random(std::random_device{}()) {}

    void Start(const DiscoveryMessage& self);
    void Announce(const DiscoveryMessage& self);
    void Stop();

    // These getters take the same lock as the handlers, so they can be read from any thread while
    // the agent runs.
    std::uint64_t Instance() const {
        std::lock_guard lock(m_mutex);
        return m_self.instance;
    }
    std::uint64_t MalformedCount() const {
        std::lock_guard lock(m_mutex);
        return m_malformed;
    }
    std::uint64_t IgnoredCount() const {
        std::lock_guard lock(m_mutex);
        return m_ignored;
    }

private:
    // One bound socket and where its datagrams go: the broadcast address given in the settings
    // (IPv4; unset when each interface's own is used), or the group on each joined interface
    // (IPv6). The buffer holds one byte more than a valid datagram, so
    // an oversized one is seen as such rather than cut to size.
    struct Channel {
        explicit Channel(asio::io_context& io) : socket(io) {}
        udp::socket socket;
        // target stays default when IPv4 uses each interface's broadcast address; Send checks the
        // settings, not target, to choose.
        udp::endpoint target;
        std::vector<unsigned> interfaces;  // IPv6 only
        std::array<char, DiscoveryCodec::kMaxBytes + 1> buffer{};
        // async_receive_from fills sender for each datagram. The handler reads it before posting
        // the next receive, so one field per channel suffices.
        udp::endpoint sender;
    };
    // What is known of a heard device.
    struct Peer {
        // instance tells restarts of the same device id apart, sequence orders datagrams within
        // one instance, and interval is the peer's own announced interval, used to judge silence.
        std::uint64_t instance = 0;
        std::uint32_t sequence = 0;
        Clock::time_point lastHeard;
        milliseconds interval{0};
    };

    DiscoveryMessage Prepare(const DiscoveryMessage& self) const;
    std::unique_ptr<Channel> OpenV4(boost::system::error_code& ec);
    std::unique_ptr<Channel> OpenV6();
    void Send(DiscoveryMessage::Kind kind);
    void Receive(Channel& channel);
    void Handle(std::string_view bytes, const std::string& from);
    void ArmHello();
    void ScheduleAnswer();
    void ArmSweep();
    void Sweep();

    asio::io_context& m_io;
    const DiscoverySettings m_settings;
    const OnHeard m_onHeard;
    const OnLost m_onLost;

    // The mutex is recursive because callbacks run under it and may call Announce or Stop of this
    // agent, which lock it again on the same thread.
    mutable std::recursive_mutex m_mutex;
    // After Stop, Start throws AlreadyStarted and Announce returns without sending, even if Start
    // never ran.
    bool m_started = false;
    bool m_stopped = false;
    DiscoveryMessage m_self;  // the last announcement; kind and sequence set per datagram
    std::unique_ptr<Channel> m_v4;
    std::unique_ptr<Channel> m_v6;
    asio::steady_timer m_helloTimer;
    // m_hellosSent counts only the timer's Hellos, not the one sent in Start. Values 0 and 1
    // select the 250 ms and 1 s slots in ArmHello.
    int m_hellosSent = 0;
    Clock::time_point m_startTime;
    asio::steady_timer m_answerTimer;
    bool m_answerPending = false;
    // The default time point means no Answer has been sent yet, and the first Answer is then not
    // held back by kAnswerSpacing.
    Clock::time_point m_lastAnswer;
    asio::steady_timer m_sweepTimer;
    // The table is keyed by device id, so one entry covers every instance of that id. New ids stop
    // being added at settings.maxDevices.
    std::map<std::u16string, Peer> m_peers;
    std::uint64_t m_malformed = 0;
    std::uint64_t m_ignored = 0;  // devices beyond settings.maxDevices
    std::mt19937_64 m_random;
};

// The caller's kind, instance, sequence and interval are overwritten with the agent's own, so a
// caller cannot reset the sequence. m_self is assigned only after Prepare returns, so a message
// that fails to encode leaves the last announcement in place.
DiscoveryMessage DiscoveryAgent::Impl::Prepare(const DiscoveryMessage& self) const {
    DiscoveryMessage prepared = self;
    prepared.kind = DiscoveryMessage::Kind::Hello;
    prepared.instance = m_self.instance;
    prepared.sequence = m_self.sequence;
    prepared.intervalMs = static_cast<std::uint32_t>(m_settings.interval.count());
    DiscoveryCodec::Encode(prepared);  // throws InvalidArgument now rather than at each send
    return prepared;
}

std::unique_ptr<DiscoveryAgent::Impl::Channel> DiscoveryAgent::Impl::OpenV4(
    boost::system::error_code& ec) {
    auto channel = std::make_unique<Channel>(m_io);
    // A malformed broadcast address makes OpenV4 return null with ec set. Start reports that error
    // only if IPv6 does not open either.
    if (!m_settings.broadcastAddress.empty()) {
        const auto broadcast = asio::ip::make_address_v4(m_settings.broadcastAddress, ec);
        if (ec) {
            return nullptr;
        }
        channel->target = udp::endpoint(broadcast, m_settings.port);
    }
    auto& s = channel->socket;
    // Each step of the chain runs only if the one before it succeeded. reuse_address lets several
    // agents on one machine bind the same port.
    if (s.open(udp::v4(), ec) || s.set_option(udp::socket::reuse_address(true), ec)) {
        return nullptr;
    }
#if defined(SO_REUSEPORT)
    // The result of SO_REUSEPORT is not checked. The next set_option either clears ec or replaces
    // it with its own error.
    s.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
#endif
    // Binding to any address at the port receives broadcasts that arrive on every interface.
    if (s.set_option(udp::socket::broadcast(true), ec) ||
        s.bind(udp::endpoint(asio::ip::address_v4::any(), m_settings.port), ec)) {
        return nullptr;
    }
    return channel;
}

std::unique_ptr<DiscoveryAgent::Impl::Channel> DiscoveryAgent::Impl::OpenV6() {
    boost::system::error_code ec;
    // An unparsable group, or an address that is not multicast, quietly leaves IPv6 off; Start's
    // error text only ever names the IPv4 failure.
    const auto group = asio::ip::make_address_v6(m_settings.ipv6Group, ec);
    if (ec || !group.is_multicast()) {
        return nullptr;
    }
    auto channel = std::make_unique<Channel>(m_io);
    auto& s = channel->socket;
    // With v6_only set, this socket does not take IPv4 traffic on the port, which the IPv4 channel
    // has already bound.
    if (s.open(udp::v6(), ec) || s.set_option(asio::ip::v6_only(true), ec) ||
        s.set_option(udp::socket::reuse_address(true), ec)) {
        return nullptr;
    }
#if defined(SO_REUSEPORT)
    s.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
#endif
    if (s.bind(udp::endpoint(asio::ip::address_v6::any(), m_settings.port), ec)) {
        return nullptr;
    }
    // With loopback on, other agents on this machine hear the group. This agent's own datagrams
    // come back as well, and Handle drops them.
    s.set_option(asio::ip::multicast::enable_loopback(true), ec);
    for (unsigned index : MulticastInterfaces()) {
        // An interface that refuses the join is skipped. Send uses only the joined indexes, and
        // with none joined the channel is dropped.
        if (!s.set_option(asio::ip::multicast::join_group(group, index), ec)) {
            channel->interfaces.push_back(index);
        }
    }
    if (channel->interfaces.empty()) {
        return nullptr;
    }
    channel->target = udp::endpoint(group, m_settings.port);
    return channel;
}

void DiscoveryAgent::Impl::Start(const DiscoveryMessage& self) {
    std::lock_guard lock(m_mutex);
    if (m_started || m_stopped) {
        throw VXCoreException(ErrorCode::AlreadyStarted,
                              vxrt::String(u"A discovery agent starts once."));
    }
    const auto interval = m_settings.interval.count();
    // The interval is counted in milliseconds and must lie from 1 to kMaxIntervalMs, so the Hello
    // schedule and the silence deadlines always move forward.
    if (interval < 1 || interval > DiscoveryCodec::kMaxIntervalMs) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A discovery interval lies between 1 ms and one day."));
    }
    // The instance must be in m_self before Prepare, which copies m_self.instance rather than
    // self.instance. Zero is redrawn until non-zero, so Instance() returning 0 can mean "not
    // started".
    m_self.instance = self.instance;
    while (m_self.instance == 0) {
        m_self.instance = m_random();
    }
    m_self = Prepare(self);

    boost::system::error_code v4Error;
    m_v4 = OpenV4(v4Error);
    if (m_settings.ipv6) {
        m_v6 = OpenV6();
    }
    // One working family is enough. The message is widened one char at a time into UTF-16.
    if (!m_v4 && !m_v6) {
        const std::string why = "No discovery socket opens on port " +
                                std::to_string(m_settings.port) + ": " + v4Error.message();
        throw VXCoreException(ErrorCode::IOError,
                              vxrt::String(std::u16string(why.begin(), why.end())));
    }
    // m_started is set only once a socket is open, so a Start that threw on options or sockets can
    // be called again.
    m_started = true;
    m_startTime = Clock::now();
    // One receive is posted per open channel, and each handler posts the next receive.
    for (Channel* channel : {m_v4.get(), m_v6.get()}) {
        if (channel != nullptr) {
            Receive(*channel);
        }
    }
    // The first Hello leaves at once; ArmHello then schedules the one at 250 ms.
    Send(DiscoveryMessage::Kind::Hello);
    ArmHello();
}

void DiscoveryAgent::Impl::Announce(const DiscoveryMessage& self) {
    std::lock_guard lock(m_mutex);
    if (m_stopped) {
        return;
    }
    if (!m_started) {
        throw VXCoreException(ErrorCode::NotStarted,
                              vxrt::String(u"The discovery agent has not started."));
    }
    m_self = Prepare(self);
    Send(DiscoveryMessage::Kind::Hello);
}

void DiscoveryAgent::Impl::Stop() {
    std::lock_guard lock(m_mutex);
    if (m_stopped) {
        return;
    }
    // m_stopped is set first, so handlers already queued on the io_context return without doing
    // anything.
    m_stopped = true;
    if (!m_started) {
        return;
    }
    // The Bye is sent before the sockets close, because Send needs them.
    Send(DiscoveryMessage::Kind::Bye);
    boost::system::error_code ignored;
    for (Channel* channel : {m_v4.get(), m_v6.get()}) {
        if (channel != nullptr) {
            channel->socket.close(ignored);
        }
    }
    m_helloTimer.cancel();
    m_answerTimer.cancel();
    m_sweepTimer.cancel();
    // Peers are cleared without OnLost calls, since no callback may run once Stop returns.
    m_peers.clear();
}

// Sends synchronously: a datagram socket does not wait for a peer, and Stop's Bye must leave
// even when the io_context no longer runs. Send failures (no route, no interface) are ignored:
// the next Hello tries again.
void DiscoveryAgent::Impl::Send(DiscoveryMessage::Kind kind) {
    // Every datagram bumps the sequence, Answers and the Bye included. A receiver can then drop
    // the IPv4 and IPv6 copies of one datagram as duplicates.
    m_self.kind = kind;
    ++m_self.sequence;
    const std::string bytes = DiscoveryCodec::Encode(m_self);
    boost::system::error_code ignored;
    if (m_v4 && !m_settings.broadcastAddress.empty()) {
        m_v4->socket.send_to(asio::buffer(bytes), m_v4->target, 0, ignored);
    } else if (m_v4) {
        auto addresses = BroadcastAddresses();
        if (addresses.empty()) {
            addresses.push_back(asio::ip::address_v4::broadcast());
        }
        for (const auto& address : addresses) {
            m_v4->socket.send_to(asio::buffer(bytes), udp::endpoint(address, m_settings.port), 0,
                                 ignored);
        }
    }
    if (m_v6) {
        for (unsigned index : m_v6->interfaces) {
            // The scope id and the outbound interface are both set to the index, so the link-local
            // group is reached on that interface; both are set again for each send.
            auto group = m_v6->target.address().to_v6();
            group.scope_id(index);
            m_v6->socket.set_option(asio::ip::multicast::outbound_interface(index), ignored);
            m_v6->socket.send_to(asio::buffer(bytes), udp::endpoint(group, m_v6->target.port()), 0,
                                 ignored);
        }
    }
}

void DiscoveryAgent::Impl::Receive(Channel& channel) {
    channel.socket.async_receive_from(
        asio::buffer(channel.buffer), channel.sender,
        [self = shared_from_this(), &channel](boost::system::error_code ec, std::size_t size) {
            std::lock_guard lock(self->m_mutex);
            // operation_aborted follows a socket close. Other errors skip only this datagram and
            // receiving continues.
            if (self->m_stopped || ec == asio::error::operation_aborted) {
                return;
            }
            if (!ec) {
                // size can reach kMaxBytes + 1, so Decode sees an oversized datagram at its full
                // length.
                self->Handle(std::string_view(channel.buffer.data(), size),
                             channel.sender.address().to_string());
            }
            // A callback may have stopped the agent.
            if (!self->m_stopped) {
                self->Receive(channel);
            }
        });
}

void DiscoveryAgent::Impl::Handle(std::string_view bytes, const std::string& from) {
    auto message = DiscoveryCodec::Decode(bytes);
    if (!message) {
        ++m_malformed;
        return;
    }
    const std::u16string& id = message->device.id;
    // A datagram counts as this agent's own only if both id and instance match. The same id with
    // another instance is treated as a peer, such as a restarted device.
    if (id == m_self.device.id && message->instance == m_self.instance) {
        return;  // our own datagram, looped back
    }
    auto known = m_peers.find(id);
    // A Bye is handled before the maxDevices check, and a Bye from an unknown id changes nothing.
    if (message->kind == DiscoveryMessage::Kind::Bye) {
        // A Bye of an instance that was replaced already is old news.
        if (known != m_peers.end() && known->second.instance == message->instance) {
            m_peers.erase(known);
            if (m_onLost) {
                m_onLost(id);
            }
        }
        return;
    }
    // The cap applies only to ids not yet in the table, so known devices keep being updated.
    if (known == m_peers.end() && m_peers.size() >= m_settings.maxDevices) {
        ++m_ignored;
        return;
    }
    const bool fresh = known == m_peers.end() || known->second.instance != message->instance;
    if (!fresh) {
        // A second copy (other family or interface), or an older datagram overtaken by a newer.
        const auto ahead = static_cast<std::int32_t>(message->sequence - known->second.sequence);
        if (ahead <= 0) {
            return;
        }
    }
    // operator[] creates the entry when the id is new.
    Peer& peer = m_peers[id];
    peer.instance = message->instance;
    peer.sequence = message->sequence;
    peer.lastHeard = Clock::now();
    peer.interval = milliseconds(message->intervalMs);
    // Only a new id or a new instance asks for an Answer. Repeated Hellos from a known instance do
    // not.
    if (fresh) {
        ScheduleAnswer();
    }
    // The sweep is re-armed because this peer's deadline has moved.
    ArmSweep();
    if (m_onHeard) {
        m_onHeard(*message, from);
    }
}

void DiscoveryAgent::Impl::ArmHello() {
    Clock::time_point when;
    if (m_hellosSent == 0) {
        when = m_startTime + kSecondHello;
    } else if (m_hellosSent == 1) {
        when = m_startTime + kThirdHello;
    } else {
        // Keeps to the schedule, unless it fell behind (a suspended machine): then from now.
        when = std::max(m_helloTimer.expiry() + m_settings.interval,
                        Clock::now() + m_settings.interval / 2);
    }
    m_helloTimer.expires_at(when);
    m_helloTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        std::lock_guard lock(self->m_mutex);
        if (self->m_stopped || ec == asio::error::operation_aborted) {
            return;
        }
        self->Send(DiscoveryMessage::Kind::Hello);
        ++self->m_hellosSent;
        self->ArmHello();
    });
}

// One pending Answer at a time: it is broadcast, so it answers every device heard before it
// leaves.
void DiscoveryAgent::Impl::ScheduleAnswer() {
    if (m_answerPending) {
        return;
    }
    m_answerPending = true;
    // The distribution is inclusive at both ends, so the delay is 0 to 20 ms.
    std::uniform_int_distribution<int> delay(0, static_cast<int>(kMaxAnswerDelay.count()));
    // The first Answer leaves after the delay alone. Later ones wait at least 50 ms after the
    // previous Answer, plus the delay.
    const auto earliest = m_lastAnswer == Clock::time_point{}
                              ? Clock::now()
                              : std::max(Clock::now(), m_lastAnswer + kAnswerSpacing);
    m_answerTimer.expires_at(earliest + milliseconds(delay(m_random)));
    m_answerTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        std::lock_guard lock(self->m_mutex);
        if (self->m_stopped || ec == asio::error::operation_aborted) {
            return;
        }
        // The pending flag clears when the timer fires, so the next new peer schedules a new
        // Answer.
        self->m_answerPending = false;
        self->m_lastAnswer = Clock::now();
        self->Send(DiscoveryMessage::Kind::Answer);
    });
}

// The sweep timer is set to the earliest moment a heard device falls silent. Setting it again
// cancels the wait before; a wait that had completed already just sweeps early, which is
// harmless.
void DiscoveryAgent::Impl::ArmSweep() {
    // With no peers the timer is left alone. An earlier wait may still fire and then sweep
    // nothing.
    if (m_peers.empty()) {
        return;
    }
    auto due = Clock::time_point::max();
    for (const auto& [id, peer] : m_peers) {
        // For example, peer A heard at t=0 with a 1000 ms interval is due at 3000, and peer B
        // heard at t=500 with 2000 ms is due at 6500; the timer is set for 3000.
        due = std::min(due, peer.lastHeard + kSilentIntervals * peer.interval);
    }
    m_sweepTimer.expires_at(due);
    m_sweepTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        std::lock_guard lock(self->m_mutex);
        if (self->m_stopped || ec == asio::error::operation_aborted) {
            return;
        }
        self->Sweep();
    });
}

void DiscoveryAgent::Impl::Sweep() {
    const auto now = Clock::now();
    std::vector<std::u16string> silent;
    // All silent peers are erased before any callback runs. A callback that calls Stop clears
    // m_peers, which would invalidate an iterator still in use.
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        // The comparison uses <=, so a peer whose deadline is exactly now is lost.
        if (it->second.lastHeard + kSilentIntervals * it->second.interval <= now) {
            silent.push_back(it->first);
            it = m_peers.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& id : silent) {
        if (m_stopped) {
            return;  // a callback stopped the agent
        }
        if (m_onLost) {
            m_onLost(id);
        }
    }
    // The timer is re-armed for the remaining peers, if any are left.
    if (!m_stopped) {
        ArmSweep();
    }
}

DiscoveryAgent::DiscoveryAgent(asio::io_context& io, DiscoverySettings settings, OnHeard onHeard,
                               OnLost onLost)
    : m_impl(
          std::make_shared<Impl>(io, std::move(settings), std::move(onHeard), std::move(onLost))) {}

// After Stop, Impl can outlive the agent through its pending handlers until they run or the
// io_context destroys them.
DiscoveryAgent::~DiscoveryAgent() {
    Stop();
}

void DiscoveryAgent::Start(const DiscoveryMessage& self) {
    m_impl->Start(self);
}

void DiscoveryAgent::Announce(const DiscoveryMessage& self) {
    m_impl->Announce(self);
}

void DiscoveryAgent::Stop() {
    m_impl->Stop();
}

std::uint64_t DiscoveryAgent::Instance() const {
    return m_impl->Instance();
}

std::uint64_t DiscoveryAgent::MalformedCount() const {
    return m_impl->MalformedCount();
}

std::uint64_t DiscoveryAgent::IgnoredCount() const {
    return m_impl->IgnoredCount();
}

}  // namespace Vixora::RefCore
