// Devices registered over HTTP with one master registrar see the registrar and each other through
// its listing, where discovery does not reach them, and stop seeing them when the registration
// ends.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "refcore/INetworkPeer.h"
#include "refcore/InProcessNetwork.h"
#include "refcore/lan/LanNetwork.h"
#include "tests/net/ServingDevice.h"

namespace Vixora::RefCoreTesting {
namespace {

using namespace std::chrono_literals;
using Core::ErrorCode;
using RefCore::DeviceRecord;

std::uint16_t FreeUdpPort() {
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(
        io, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return socket.local_endpoint().port();
}

// A device of another process, as that process's network sees it: a network of its own whose
// discovery runs on a port nobody else uses (so it hears no device), and a peer that answers
// with its record and drops a registration that the network says ended.
class FarDevice {
public:
    FarDevice() : m_network(m_local, Isolated()) {
        m_record.id = FreshId("far");
        m_record.name = u"far";
        m_network.Join(m_record, m_peer);
    }
    ~FarDevice() { m_network.Leave(m_record.id); }

    const std::u16string& Id() const { return m_record.id; }

    // Registers with the registrar at (127.0.0.1, port) and announces the registration, as a
    // device does; throws what the registrar answers.
    std::u16string Register(std::uint16_t port, const std::u16string& password) {
        const auto registrar =
            m_network.Register(u"127.0.0.1", port, {m_record.id, u"team", password});
        std::lock_guard lock(m_Mutex);
        m_record.registrarIds.push_back(registrar);
        m_network.Update(m_record, ++m_revision);
        return registrar;
    }
    void Deregister(const std::u16string& registrar) {
        Ended(registrar);
        m_network.Deregister(registrar, m_record.id);
    }

    // The ids of the devices this one sees now.
    std::set<std::u16string> Seen() {
        DeviceRecord self;
        {
            std::lock_guard lock(m_Mutex);
            self = m_record;
        }
        std::set<std::u16string> seen;
        for (const auto& r : m_network.Directory()) {
            if (self.Sees(r)) {
                seen.insert(r.id);
            }
        }
        return seen;
    }
    std::vector<DeviceRecord> Directory() { return m_network.Directory(); }
    // How many devices of other processes its network holds.
    std::size_t Remotes() { return m_network.Directory().size() - 1; }

private:
    class Peer final : public RefCore::INetworkPeer {
    public:
        std::function<void(const std::u16string&)> ended;
        void OnDirectoryChanged() override {}
        void OnNotifierEvent(const RefCore::NotifierEvent&) override {}
        DeviceRecord Describe() override { return {}; }
        Core::ErrorCode OnRegistrationRequest(const RefCore::RegistrationRequest&) override {
            return Core::ErrorCode::NotFound;
        }
        void OnRegistrationEnded(const std::u16string& registrar) override { ended(registrar); }
        void OnDeregistered(const std::u16string&) override {}
        RefCore::DAVResponse OnDAVRequest(const RefCore::DAVRequest&) override { return {}; }
        void OnSubscribe(const std::u16string&, const std::u16string&) override {}
        void OnUnsubscribe(const std::u16string&, const std::u16string&) override {}
        void OnChange(const RefCore::ChangeRecord&) override {}
    };

    static RefCore::DiscoverySettings Isolated() {
        auto settings = RefCore::DiscoverySettings::FromEnvironment();
        settings.port = FreeUdpPort();
        return settings;
    }
    void Ended(const std::u16string& registrar) {
        std::lock_guard lock(m_Mutex);
        std::erase(m_record.registrarIds, registrar);
        m_network.Update(m_record, ++m_revision);
    }

    RefCore::InProcessNetwork m_local;
    std::mutex m_Mutex;  // guards m_record and m_revision
    DeviceRecord m_record;
    std::uint64_t m_revision = 0;
    std::shared_ptr<Peer> m_peer = [this] {
        auto peer = std::make_shared<Peer>();
        peer->ended = [this](const std::u16string& registrar) { Ended(registrar); };
        return peer;
    }();
    // Last: it ends first, waiting for its callbacks, which reach the members above.
    RefCore::LanNetwork m_network;
};

std::set<std::u16string> ListOf(Core::IVXCore& core) {
    std::set<std::u16string> ids;
    const auto list = core.GetDeviceList();
    for (std::int32_t i = 0; i < list.Length(); ++i) {
        ids.insert(std::u16string(list[i]->get_ID().View()));
    }
    return ids;
}

// Waits up to 15 s (the registrar's interval is 300 ms under CTest) for `done`.
bool Eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(RegistrarListing, DevicesRegisteredOverHttpSeeTheRegistrarAndEachOther) {
    ServingDevice registrar;
    FarDevice a;
    FarDevice b;
    EXPECT_EQ(a.Register(registrar.port, u"secret"), registrar.id);
    EXPECT_EQ(b.Register(registrar.port, u"secret"), registrar.id);

    const std::set<std::u16string> aSees{registrar.id, b.Id()};
    const std::set<std::u16string> bSees{registrar.id, a.Id()};
    EXPECT_TRUE(Eventually([&] { return a.Seen() == aSees && b.Seen() == bSees; }))
        << "a sees " << a.Seen().size() << ", b sees " << b.Seen().size();
    // The view is mutual: the registrar sees both.
    const std::set<std::u16string> registrarSees{a.Id(), b.Id()};
    EXPECT_TRUE(Eventually([&] { return ListOf(*registrar.core) == registrarSees; }));

    // The registrar's record names where its services are reached from the far process.
    for (const auto& r : a.Directory()) {
        if (r.id == registrar.id) {
            ASSERT_FALSE(r.services.empty());
            EXPECT_EQ(vxrt::String(r.services[0].url).ToUtf8(), registrar.serviceUrl);
            EXPECT_EQ(r.httpPort, registrar.port);
        }
    }
}

// However the registration ends, the far device loses the registrar and the other device, and
// the other device and the registrar lose it.
struct EndCase {
    const char* name;
    std::function<void(ServingDevice&, FarDevice&)> end;
    bool registrarStays;
};

class RegistrationEnds : public testing::TestWithParam<EndCase> {};

TEST_P(RegistrationEnds, TheListedDevicesLeaveTheView) {
    const auto& c = GetParam();
    ServingDevice registrar;
    FarDevice a;
    FarDevice b;
    a.Register(registrar.port, u"secret");
    b.Register(registrar.port, u"secret");
    ASSERT_TRUE(Eventually([&] { return a.Seen().size() == 2 && b.Seen().size() == 2; }));

    c.end(registrar, a);
    EXPECT_TRUE(Eventually([&] { return a.Remotes() == 0; })) << a.Remotes() << " devices left";
    if (c.registrarStays) {
        const std::set<std::u16string> registrarOnly{registrar.id};
        EXPECT_TRUE(Eventually([&] { return b.Seen() == registrarOnly; }));
        const std::set<std::u16string> bOnly{b.Id()};
        EXPECT_TRUE(Eventually([&] { return ListOf(*registrar.core) == bOnly; }));
        // The registrar holds the registration no more: told, not merely timed out.
        EXPECT_EQ(CodeOf([&] { registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(a.Id())); }),
                  ErrorCode::NotFound);
    } else {
        EXPECT_TRUE(Eventually([&] { return b.Seen().empty(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationEnds,
    testing::Values(EndCase{"device_deregisters",
                            [](ServingDevice& r, FarDevice& a) { a.Deregister(r.id); }, true},
                    EndCase{"registrar_drops_it",
                            [](ServingDevice& r, FarDevice& a) {
                                r.core->RemoveDeviceFromMRegistrar(vxrt::String(a.Id()));
                            },
                            true},
                    EndCase{"registrar_stops", [](ServingDevice& r, FarDevice&) { r.core->Stop(); },
                            false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RegistrarListing, AWrongPasswordIsRefusedAndShowsNothing) {
    ServingDevice registrar;
    FarDevice a;
    FarDevice b;
    b.Register(registrar.port, u"secret");
    try {
        a.Register(registrar.port, u"guess");
        ADD_FAILURE() << "registered with a wrong password";
    } catch (const Core::VXCoreException& e) {
        EXPECT_EQ(e.get_Code(), ErrorCode::AuthenticationFailed);
    }
    // b's first polls come and go; a hears nothing, and nobody hears of a.
    ASSERT_TRUE(Eventually([&] { return b.Seen().size() == 1; }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(a.Remotes(), 0u);
    EXPECT_EQ(b.Seen(), std::set<std::u16string>{registrar.id});
    EXPECT_EQ(ListOf(*registrar.core), std::set<std::u16string>{b.Id()});
}

// The listing route proves the account like register, and lists only registered devices.
TEST(RegistrarListing, OnlyARegisteredDeviceWithTheAccountGetsTheListing) {
    ServingDevice registrar;
    DeviceRecord stranger;
    stranger.id = FreshId("stranger");
    struct Case {
        const char* name;
        std::u16string password;
        ErrorCode code;
    };
    for (const auto& c : {Case{"wrong_password", u"guess", ErrorCode::AuthenticationFailed},
                          Case{"not_registered", u"secret", ErrorCode::NotFound}}) {
        SCOPED_TRACE(c.name);
        RefCore::RemoteDevice remote("127.0.0.1", registrar.port, 10s);
        try {
            remote.PollListing(u"team", c.password, stranger);
            ADD_FAILURE() << "listed";
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), c.code);
        }
    }
    RefCore::RemoteDevice remote("127.0.0.1", registrar.port, 10s);
    remote.Register({stranger.id, u"team", u"secret"});
    const auto listing = remote.PollListing(u"team", u"secret", stranger);
    ASSERT_EQ(listing.devices.size(), 1u);
    EXPECT_EQ(listing.devices[0].record.id, registrar.id);
    EXPECT_EQ(listing.devices[0].address, "");
    // The next poll reuses the challenge.
    EXPECT_EQ(remote.PollListing(u"team", u"secret", stranger), listing);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
