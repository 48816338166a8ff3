// Discovery agents on loopback broadcast: finding each other, updates, Bye, silence, answers,
// bad datagrams and stopping from inside a callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "core/VXCoreException.h"
#include "refcore/discovery/DiscoveryAgent.h"
#include "refcore/discovery/DiscoveryCodec.h"
#include "tests/discovery/DiscoveryTestSupport.h"

namespace Vixora::RefCore {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = DiscoveryMessage::Kind;

// What one agent reported, in order; waited on from the test thread.
class Events {
public:
    struct Event {
        bool lost = false;
        DiscoveryMessage message;  // for a lost device only device.id is set
        std::string from;
        Clock::time_point when;
    };

    void Heard(const DiscoveryMessage& m, const std::string& from) {
        Add({false, m, from, Clock::now()});
    }
    void Lost(const std::u16string& id) {
        DiscoveryMessage m;
        m.device.id = id;
        Add({true, m, {}, Clock::now()});
    }
    // The first event that satisfies `match`, waiting up to `timeout` for it.
    std::optional<Event> WaitFor(const std::function<bool(const Event&)>& match,
                                 std::chrono::milliseconds timeout = 3s) {
        std::unique_lock lock(m_mutex);
        std::optional<Event> found;
        m_changed.wait_for(lock, timeout, [&] {
            auto it = std::find_if(m_events.begin(), m_events.end(), match);
            if (it != m_events.end()) {
                found = *it;
            }
            return found.has_value();
        });
        return found;
    }
    std::optional<Event> HeardFrom(const std::u16string& id, std::chrono::milliseconds t = 3s) {
        return WaitFor([&](const Event& e) { return !e.lost && e.message.device.id == id; }, t);
    }
    std::optional<Event> LostOf(const std::u16string& id, std::chrono::milliseconds t = 3s) {
        return WaitFor([&](const Event& e) { return e.lost && e.message.device.id == id; }, t);
    }
    std::size_t Count(const std::function<bool(const Event&)>& match) {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count_if(m_events.begin(), m_events.end(), match));
    }

private:
    void Add(Event e) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(e));
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// The index of an interface that is up and carries IPv6 multicast, or 0.
unsigned MulticastInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return 0;
    }
    unsigned index = 0;
    for (const ifaddrs* a = list; a != nullptr && index == 0; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET6 &&
            (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_MULTICAST) != 0) {
            index = if_nametoindex(a->ifa_name);
        }
    }
    freeifaddrs(list);
    return index;
}

// A plain socket on the discovery port: sends hand-made datagrams, and a thread of its own
// records the agents' datagrams with their arrival times. Given an IPv6 group, it listens on that
// group instead (joined on the first interface that carries IPv6 multicast) and only listens.
class Probe {
public:
    Probe(asio::io_context& io, std::uint16_t port, const std::string& ipv6Group = {})
        : m_socket(io), m_port(port) {
        const bool six = !ipv6Group.empty();
        m_socket.open(six ? udp::v6() : udp::v4());
        m_socket.set_option(udp::socket::reuse_address(true));
        m_socket.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
        if (six) {
            m_socket.set_option(asio::ip::v6_only(true));
            m_socket.bind(udp::endpoint(asio::ip::address_v6::any(), port));
            m_socket.set_option(asio::ip::multicast::join_group(
                asio::ip::make_address_v6(ipv6Group), MulticastInterface()));
        } else {
            m_socket.set_option(udp::socket::broadcast(true));
            m_socket.bind(udp::endpoint(asio::ip::address_v4::any(), port));
        }
        m_reader = std::thread([this] { Read(); });
    }
    ~Probe() {
        m_done = true;
        m_reader.join();
    }
    void Send(const std::string& bytes) {
        m_socket.send_to(asio::buffer(bytes),
                         udp::endpoint(asio::ip::make_address_v4("127.255.255.255"), m_port));
    }
    // The datagrams of `kind` heard so far, by arrival time.
    std::vector<Clock::time_point> Heard(Kind kind) {
        std::lock_guard lock(m_mutex);
        std::vector<Clock::time_point> times;
        for (const auto& [k, when] : m_heard) {
            if (k == kind) {
                times.push_back(when);
            }
        }
        return times;
    }

private:
    // Polls in 20 ms steps so that the destructor's flag is seen.
    void Read() {
        std::string buffer(DiscoveryCodec::kMaxBytes + 1, '\0');
        const int fd = m_socket.native_handle();
        while (!m_done) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1) {
                continue;
            }
            const auto n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0) {
                continue;
            }
            const auto when = Clock::now();
            if (auto m = DiscoveryCodec::Decode(std::string_view(buffer).substr(0, n))) {
                std::lock_guard lock(m_mutex);
                m_heard.emplace_back(m->kind, when);
            }
        }
    }

    udp::socket m_socket;
    std::uint16_t m_port;
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::vector<std::pair<Kind, Clock::time_point>> m_heard;  // guarded by m_mutex
    std::thread m_reader;                                     // last: started when all is ready
};

DiscoveryMessage Hello(std::u16string id, std::uint64_t instance, std::uint32_t sequence = 1,
                       std::uint32_t intervalMs = 60'000) {
    DiscoveryMessage m;
    m.device.id = std::move(id);
    m.instance = instance;
    m.sequence = sequence;
    m.intervalMs = intervalMs;
    return m;
}

class DiscoveryAgentTest : public ::testing::Test {
protected:
    DiscoveryAgentTest() {
        settings.port = Testing::FreeUdpPort();
        settings.broadcastAddress = "127.255.255.255";
        settings.ipv6 = false;
        settings.interval = 60s;  // only the start's Hellos, unless a test shortens it
        m_thread = std::thread([this] { io.run(); });
    }
    ~DiscoveryAgentTest() override {
        m_work.reset();
        io.stop();
        m_thread.join();
    }

    // An agent reporting into `events`; destroyed by the test body before the io_context.
    std::unique_ptr<DiscoveryAgent> MakeAgent(Events& events) {
        return std::make_unique<DiscoveryAgent>(
            io, settings, [&events](const auto& m, const auto& from) { events.Heard(m, from); },
            [&events](const auto& id) { events.Lost(id); });
    }
    static DiscoveryMessage Self(std::u16string id, std::u16string name = u"n") {
        DiscoveryMessage m;
        m.device.id = std::move(id);
        m.device.name = std::move(name);
        m.httpPort = 8080;
        m.fingerprint = "00ff";
        return m;
    }

    asio::io_context io;
    DiscoverySettings settings;

private:
    asio::executor_work_guard<asio::io_context::executor_type> m_work{io.get_executor()};
    std::thread m_thread;
};

TEST_F(DiscoveryAgentTest, TwoAgentsFindEachOtherAndIgnoreThemselves) {
    Events a, b;
    auto agentA = MakeAgent(a);
    auto agentB = MakeAgent(b);
    const auto started = Clock::now();
    agentA->Start(Self(u"A"));
    agentB->Start(Self(u"B", u"bee"));

    const auto aHeardB = a.HeardFrom(u"B");
    const auto bHeardA = b.HeardFrom(u"A");
    ASSERT_TRUE(aHeardB && bHeardA);
    EXPECT_LT(std::max(aHeardB->when, bHeardA->when) - started, 1s);
    EXPECT_EQ(aHeardB->from, "127.0.0.1");
    EXPECT_EQ(aHeardB->message.device.name, u"bee");
    EXPECT_EQ(aHeardB->message.httpPort, 8080);
    EXPECT_EQ(aHeardB->message.fingerprint, "00ff");
    EXPECT_EQ(aHeardB->message.intervalMs, 60'000u);
    EXPECT_EQ(aHeardB->message.instance, agentB->Instance());
    EXPECT_NE(agentB->Instance(), 0u);
    // A answered B's first Hello; B heard that Answer.
    EXPECT_TRUE(b.WaitFor([](const Events::Event& e) {
        return !e.lost && e.message.kind == Kind::Answer && e.message.device.id == u"A";
    }));
    // Past the start's three Hellos nobody heard itself.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(a.Count([](const auto& e) { return e.message.device.id == u"A"; }), 0u);
    EXPECT_EQ(b.Count([](const auto& e) { return e.message.device.id == u"B"; }), 0u);
    EXPECT_EQ(agentA->MalformedCount() + agentB->MalformedCount(), 0u);
}

// Without a broadcast address in the settings, announcements go to each interface's own
// broadcast address (a network without a default route has no use for 255.255.255.255), and
// the agents of this machine hear them there.
TEST_F(DiscoveryAgentTest, WithoutAnAddressEachInterfacesBroadcastAddressIsUsed) {
    const auto addresses = DiscoveryAgent::BroadcastAddresses();
    for (const auto& address : addresses) {
        EXPECT_FALSE(address.is_loopback()) << address.to_string();
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), address), 1);
    }
    if (addresses.empty()) {
        GTEST_SKIP() << "no interface here can broadcast";
    }
    settings.broadcastAddress.clear();
    Events a, b;
    auto agentA = MakeAgent(a);
    auto agentB = MakeAgent(b);
    agentA->Start(Self(u"A"));
    agentB->Start(Self(u"B"));
    EXPECT_TRUE(a.HeardFrom(u"B"));
    EXPECT_TRUE(b.HeardFrom(u"A"));
}

// After the start's Hellos (at 0, 250 ms and 1 s) only Announce can carry the new name.
TEST_F(DiscoveryAgentTest, AnnounceSendsTheChangeAtOnce) {
    Events a, b;
    auto agentA = MakeAgent(a);
    auto agentB = MakeAgent(b);
    agentA->Start(Self(u"A"));
    agentB->Start(Self(u"B", u"old"));
    ASSERT_TRUE(a.HeardFrom(u"B"));
    std::this_thread::sleep_for(1200ms);
    const auto instance = agentB->Instance();
    agentB->Announce(Self(u"B", u"new"));
    const auto renamed =
        a.WaitFor([](const auto& e) { return !e.lost && e.message.device.name == u"new"; }, 1s);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->message.instance, instance);
    EXPECT_EQ(renamed->message.kind, Kind::Hello);
}

TEST_F(DiscoveryAgentTest, ByeLeadsToLost) {
    Events a, b;
    auto agentA = MakeAgent(a);
    auto agentB = MakeAgent(b);
    agentA->Start(Self(u"A"));
    agentB->Start(Self(u"B"));
    ASSERT_TRUE(a.HeardFrom(u"B"));
    agentB->Stop();
    agentB->Stop();  // idempotent
    EXPECT_TRUE(a.LostOf(u"B", 1s));
    EXPECT_FALSE(b.LostOf(u"A", 200ms));  // a stopped agent reports nothing
}

// A device heard once with a 100 ms interval is lost three intervals later, not sooner.
TEST_F(DiscoveryAgentTest, SilenceLeadsToLostAfterThreeIntervals) {
    Events a;
    auto agent = MakeAgent(a);
    agent->Start(Self(u"A"));
    Probe probe(io, settings.port);
    const auto sent = Clock::now();
    probe.Send(DiscoveryCodec::Encode(Hello(u"quiet", 7, 1, 100)));
    ASSERT_TRUE(a.HeardFrom(u"quiet"));
    const auto lost = a.LostOf(u"quiet");
    ASSERT_TRUE(lost);
    EXPECT_GE(lost->when - sent, 300ms);
}

// Answers: one per new device or instance, spaced at least 50 ms, coalesced while one is
// pending. Copies of a datagram and a Bye of a replaced instance change nothing.
TEST_F(DiscoveryAgentTest, AnswersAndInstances) {
    Events a;
    auto agent = MakeAgent(a);
    Probe probe(io, settings.port);
    agent->Start(Self(u"A"));
    // Twenty new devices, one every 10 ms.
    for (int i = 0; i < 20; ++i) {
        probe.Send(DiscoveryCodec::Encode(Hello(u"d" + std::u16string(1, u'a' + i), 1)));
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms);
    const auto answers = probe.Heard(Kind::Answer);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_LE(answers.size(), 6u);  // 200 ms of new devices, one Answer per 50 ms at most
    for (std::size_t i = 1; i < answers.size(); ++i) {
        EXPECT_GE(answers[i] - answers[i - 1], 45ms);  // 5 ms for scheduling on a busy machine
    }

    // A copy (same sequence) is heard once; a restart (new instance) is heard and answered.
    const std::string first = DiscoveryCodec::Encode(Hello(u"x", 1));
    probe.Send(first);
    probe.Send(first);
    ASSERT_TRUE(a.HeardFrom(u"x"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.Heard(Kind::Answer).size(), answers.size() + 1);
    probe.Send(DiscoveryCodec::Encode(Hello(u"x", 2)));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(probe.Heard(Kind::Answer).size(), answers.size() + 2);
    EXPECT_EQ(a.Count([](const auto& e) { return e.message.device.id == u"x"; }), 2u);
    // The old instance's Bye is old news; the current one's Bye loses the device.
    auto bye = [](std::uint64_t instance) {
        auto m = Hello(u"x", instance, 5);
        m.kind = Kind::Bye;
        return DiscoveryCodec::Encode(m);
    };
    probe.Send(bye(1));
    EXPECT_FALSE(a.LostOf(u"x", 200ms));
    probe.Send(bye(2));
    EXPECT_TRUE(a.LostOf(u"x"));
}

TEST_F(DiscoveryAgentTest, BadDatagramsAreCountedAndDropped) {
    Events a;
    auto agent = MakeAgent(a);
    agent->Start(Self(u"A"));
    Probe probe(io, settings.port);
    const std::string good = DiscoveryCodec::Encode(Hello(u"g", 1));
    const std::string bad[] = {
        "",
        "VXDS",
        good.substr(0, good.size() - 1),
        good + '\0',
        std::string(DiscoveryCodec::kMaxBytes + 1, 'x'),
        good + std::string(DiscoveryCodec::kMaxBytes, '\0'),
    };
    for (const auto& bytes : bad) {
        probe.Send(bytes);
    }
    probe.Send(good);  // after them: once it is heard, they were all read
    ASSERT_TRUE(a.HeardFrom(u"g"));
    EXPECT_EQ(agent->MalformedCount(), std::size(bad));
    EXPECT_EQ(a.Count([](const auto&) { return true; }), 1u);
}

// Beyond maxDevices a new device is ignored until a tracked one is lost.
TEST_F(DiscoveryAgentTest, TracksAtMostMaxDevices) {
    settings.maxDevices = 2;
    Events a;
    auto agent = MakeAgent(a);
    agent->Start(Self(u"A"));
    Probe probe(io, settings.port);
    for (const auto* id : {u"d1", u"d2"}) {
        probe.Send(DiscoveryCodec::Encode(Hello(id, 1)));
        ASSERT_TRUE(a.HeardFrom(id));
    }
    probe.Send(DiscoveryCodec::Encode(Hello(u"d3", 1)));
    for (int i = 0; i < 300 && agent->IgnoredCount() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(agent->IgnoredCount(), 1u);
    EXPECT_FALSE(a.HeardFrom(u"d3", 0ms));
    auto bye = Hello(u"d1", 1, 2);
    bye.kind = Kind::Bye;
    probe.Send(DiscoveryCodec::Encode(bye));
    ASSERT_TRUE(a.LostOf(u"d1"));
    probe.Send(DiscoveryCodec::Encode(Hello(u"d3", 1, 2)));
    EXPECT_TRUE(a.HeardFrom(u"d3"));
}

TEST_F(DiscoveryAgentTest, StopInsideACallback) {
    Events a, b;
    std::unique_ptr<DiscoveryAgent> agentA;
    std::atomic<int> calls{0};
    agentA = std::make_unique<DiscoveryAgent>(
        io, settings,
        [&](const DiscoveryMessage& m, const std::string& from) {
            ++calls;
            a.Heard(m, from);
            agentA->Stop();
        },
        [&](const std::u16string& id) { a.Lost(id); });
    auto agentB = MakeAgent(b);
    // B first, so that it knows A (from A's first Hello) before A hears B and stops.
    agentB->Start(Self(u"B"));
    agentA->Start(Self(u"A"));
    ASSERT_TRUE(a.HeardFrom(u"B"));
    EXPECT_TRUE(b.LostOf(u"A"));  // A said Bye from inside its callback
    agentB->Announce(Self(u"B", u"again"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(a.Count([](const auto& e) { return e.lost; }), 0u);
}

// Stop from another thread waits for a running callback; after it returns none runs.
TEST_F(DiscoveryAgentTest, StopWaitsForARunningCallback) {
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    DiscoveryAgent agent(io, settings,
                         [&](const DiscoveryMessage&, const std::string&) {
                             ++calls;
                             inside = true;
                             std::this_thread::sleep_for(200ms);
                             finished = true;
                         },
                         {});
    agent.Start(Self(u"A"));
    Probe probe(io, settings.port);
    probe.Send(DiscoveryCodec::Encode(Hello(u"p", 1)));
    while (!inside) {
        std::this_thread::sleep_for(1ms);
    }
    agent.Stop();
    EXPECT_TRUE(finished);
    probe.Send(DiscoveryCodec::Encode(Hello(u"q", 1)));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.load(), 1);
}

// A datagram sent only to the link-local group reaches the agent through its IPv6 socket.
TEST_F(DiscoveryAgentTest, HearsTheIPv6Group) {
    const unsigned index = MulticastInterface();
    if (index == 0) {
        GTEST_SKIP() << "no interface carries IPv6 multicast here";
    }
    settings.ipv6 = true;
    Events a;
    auto agent = MakeAgent(a);
    agent->Start(Self(u"A"));
    udp::socket sender(io, udp::v6());
    sender.set_option(asio::ip::multicast::outbound_interface(index));
    auto group = asio::ip::make_address_v6(settings.ipv6Group);
    group.scope_id(index);
    sender.send_to(asio::buffer(DiscoveryCodec::Encode(Hello(u"six", 1))),
                   udp::endpoint(group, settings.port));
    const auto heard = a.HeardFrom(u"six");
    ASSERT_TRUE(heard);
    EXPECT_NE(heard->from.find(':'), std::string::npos) << heard->from;
}

// The settings users get (no discovery variable: the default port, each interface's broadcast
// address and the IPv6 link-local group): two agents find each other, neither hears itself, and
// their Hellos go out over both families (an agent reports the first copy of a datagram only, so
// probes on each family show what the agents sent). At these settings agents announce on every
// interface, so the test runs only inside the network namespace that tests/discovery/defaults.sh
// makes (VX_DISCOVERY_NETNS).
TEST_F(DiscoveryAgentTest, AtTheDefaultsAgentsFindEachOtherOverBothFamilies) {
    if (std::getenv("VX_DISCOVERY_NETNS") == nullptr) {
        GTEST_SKIP() << "runs in the namespace of tests/discovery/defaults.sh";
    }
    settings = DiscoverySettings::FromEnvironment();
    ASSERT_TRUE(settings.broadcastAddress.empty() && settings.ipv6) << "not at the defaults";
    Probe overIPv4(io, settings.port);
    Probe overIPv6(io, settings.port, settings.ipv6Group);
    Events a, b;
    auto agentA = MakeAgent(a);
    auto agentB = MakeAgent(b);
    agentA->Start(Self(u"A"));
    agentB->Start(Self(u"B"));
    EXPECT_TRUE(a.HeardFrom(u"B"));
    EXPECT_TRUE(b.HeardFrom(u"A"));
    std::this_thread::sleep_for(1200ms);  // past the start's three Hellos of each agent
    EXPECT_GE(overIPv4.Heard(Kind::Hello).size(), 6u);
    EXPECT_GE(overIPv6.Heard(Kind::Hello).size(), 6u);
    EXPECT_EQ(a.Count([](const auto& e) { return e.message.device.id == u"A"; }), 0u);
    EXPECT_EQ(b.Count([](const auto& e) { return e.message.device.id == u"B"; }), 0u);
}

TEST_F(DiscoveryAgentTest, StartFailsWhenThePortIsTaken) {
    udp::socket holder(io, udp::endpoint(asio::ip::address_v4::any(), settings.port));
    Events a;
    auto agent = MakeAgent(a);
    try {
        agent->Start(Self(u"A"));
        FAIL() << "started on a port held without address reuse";
    } catch (const Core::VXCoreException& e) {
        EXPECT_EQ(e.get_Code(), Core::ErrorCode::IOError);
    }
    EXPECT_THROW(agent->Announce(Self(u"A")), Core::VXCoreException);  // NotStarted
    agent->Stop();
    EXPECT_THROW(agent->Start(Self(u"A")), Core::VXCoreException);  // starts once
}

}  // namespace
}  // namespace Vixora::RefCore
