// Devices on the in-process network: starting and stopping, who sees whom, and the device list.
#include <gtest/gtest.h>

#include "core/IVXService.h"
#include "core/VXCoreException.h"
#include "tests/refcore/CoreTestSupport.h"

namespace Vixora::RefCoreTesting {
namespace {

using Core::ErrorCode;
using Core::VXServiceSpec;

// Collects the UTF-8 IDs of the core's device list in list order. GetDeviceList is refused with
// NotStarted on an unstarted core, so callers start the core first.
std::vector<std::string> ListedIds(const vxrt::Ref<Core::IVXCore>& core) {
    std::vector<std::string> ids;
    auto list = core->GetDeviceList();
    for (std::int32_t i = 0; i < list.Length(); ++i) {
        ids.push_back(list[i]->get_ID().ToUtf8());
    }
    return ids;
}

TEST(DeviceLifecycle, CallsThatNeedAStartedCoreAreRefusedBeforeStartAndAfterStop) {
    auto core = MakeCore(FreshId("lonely"));
    EXPECT_EQ(CodeOf([&] { core->GetDeviceList(); }), ErrorCode::NotStarted);
    EXPECT_EQ(CodeOf([&] { core->RefreshDeviceList(); }), ErrorCode::NotStarted);
    // Start returns how many devices the core sees once it has joined, so a core that is alone on
    // the network gets 0.
    EXPECT_EQ(core->Start(), 0);
    // A second Start on a started core is refused rather than restarting it.
    EXPECT_EQ(CodeOf([&] { core->Start(); }), ErrorCode::AlreadyStarted);
    core->Stop();
    core->Stop();  // stopping a stopped core does nothing
    EXPECT_EQ(CodeOf([&] { core->GetDeviceList(); }), ErrorCode::NotStarted);
    EXPECT_EQ(core->Start(), 0);  // a stopped core starts again
    core->Stop();
}

// Only one started core may hold an ID at a time; a core that merely exists with the same ID does
// not block anyone.
TEST(DeviceLifecycle, ASecondStartedDeviceWithTheSameIdIsRefusedUntilTheFirstStops) {
    const auto id = FreshId("twin");
    auto first = MakeCore(id);
    auto second = MakeCore(id);
    first->Start();
    EXPECT_EQ(CodeOf([&] { second->Start(); }), ErrorCode::AlreadyExists);
    // A refused Start leaves the core not started, so its calls are refused as well.
    EXPECT_EQ(CodeOf([&] { second->GetDeviceList(); }), ErrorCode::NotStarted);
    first->Stop();
    // Once the first core stops, its ID is free and the second core starts as a lone device.
    EXPECT_EQ(second->Start(), 0);
    second->Stop();
}

// A core with an empty ID can be made, and is refused only at Start; the factory refuses null
// parameters at once.
TEST(DeviceLifecycle, ADeviceWithoutIdDoesNotStart) {
    auto core = MakeCore(u"");
    EXPECT_EQ(CodeOf([&] { core->Start(); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([] { Core::VXCoreFactory::CreateVXCore(nullptr); }),
              ErrorCode::InvalidArgument);
}

// Each new core counts the ones already started: a sees none, b sees a (1), and c sees a and b
// (2).
TEST(DeviceLifecycle, StartReturnsHowManyDevicesTheCoreSeesOnceJoined) {
    auto a = MakeCore(FreshId("a"));
    auto b = MakeCore(FreshId("b"));
    auto c = MakeCore(FreshId("c"));
    EXPECT_EQ(a->Start(), 0);
    EXPECT_EQ(b->Start(), 1);
    EXPECT_EQ(c->Start(), 2);
    c->Stop();
    b->Stop();
    a->Stop();
}

// The inner block drops the last handle of a started core without calling Stop.
TEST(DeviceLifecycle, DroppingAStartedDeviceWithdrawsIt) {
    const auto id = FreshId("dropped");
    auto watcher = MakeCore(FreshId("watcher"));
    watcher->Start();
    {
        auto gone = MakeCore(id);
        gone->Start();
        EXPECT_EQ(ListedIds(watcher), std::vector<std::string>{Utf8(id)});
    }
    // Leaving the block withdraws the device from the watcher's list and frees its ID, as the
    // successful Start below shows.
    EXPECT_TRUE(ListedIds(watcher).empty());
    auto again = MakeCore(id);
    EXPECT_NO_THROW(again->Start());
    again->Stop();
    watcher->Stop();
}

// Who sees whom: both with broadcast discovery, or both in peer-to-peer mode. The view is
// symmetric, and a device never lists itself.
struct DiscoveryCase {
    // The test name suffix, taken by the naming lambda below.
    const char* name;
    // How each device may be found: by broadcast discovery, by peer-to-peer mode, both, or
    // neither.
    bool broadcastA, p2pA, broadcastB, p2pB;
    // The expected outcome, checked in both directions.
    bool seen;
};

class Discovery : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, DevicesSeeEachOtherExactlyWhenTheyShareAWayToMeet) {
    const auto& c = GetParam();
    const auto idA = FreshId("disc-a");
    const auto idB = FreshId("disc-b");
    auto a = MakeCore(idA, {.broadcast = c.broadcastA});
    auto b = MakeCore(idB, {.broadcast = c.broadcastB});
    // The peer-to-peer mode is set before Start, so each device joins the network already in its
    // mode.
    a->EnableP2PMode(c.p2pA);
    b->EnableP2PMode(c.p2pB);
    a->Start();
    b->Start();
    EXPECT_EQ(ListedIds(a),
              c.seen ? std::vector<std::string>{Utf8(idB)} : std::vector<std::string>{});
    EXPECT_EQ(ListedIds(b),
              c.seen ? std::vector<std::string>{Utf8(idA)} : std::vector<std::string>{});
    b->Stop();
    a->Stop();
}

// The cases trace the rule: broadcast_one fails because only A broadcasts, and broadcast_and_p2p
// fails because A only broadcasts while B only uses peer-to-peer, so the two share no way to meet.
INSTANTIATE_TEST_SUITE_P(
    Ways, Discovery,
    testing::Values(DiscoveryCase{"broadcast_both", true, false, true, false, true},
                    DiscoveryCase{"broadcast_one", true, false, false, false, false},
                    DiscoveryCase{"p2p_both", false, true, false, true, true},
                    DiscoveryCase{"p2p_one", false, true, false, false, false},
                    DiscoveryCase{"broadcast_and_p2p", true, false, false, true, false},
                    DiscoveryCase{"neither", false, false, false, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Discovery, SwitchingPeerToPeerModeWhileStartedChangesTheView) {
    const auto idA = FreshId("p2p-a");
    // Broadcast is off on both cores, so only peer-to-peer mode can bring them together.
    auto a = MakeCore(idA, {.broadcast = false});
    auto b = MakeCore(FreshId("p2p-b"), {.broadcast = false});
    a->Start();
    b->Start();
    b->EnableP2PMode(true);
    // While only b is in peer-to-peer mode, it has no one to meet.
    EXPECT_TRUE(ListedIds(b).empty());
    a->EnableP2PMode(true);
    EXPECT_TRUE(a->IsP2PModeEnabled());
    // Switching a on while both are started changes b's view at once, with no restart.
    EXPECT_EQ(ListedIds(b), std::vector<std::string>{Utf8(idA)});
    a->EnableP2PMode(false);
    EXPECT_TRUE(ListedIds(b).empty());
    b->Stop();
    a->Stop();
}

// A service of the host's kind: its description names the type and protocol only.
class PlainService final : public Core::IVXService {
public:
    // Keeps the protocol pointer without copying it, so the string must outlive the service; the
    // tests pass literals.
    PlainService(VXServiceSpec::ServiceType type, const char16_t* protocol)
        : m_type(type), m_protocol(protocol) {}
    bool get_RequiresAuth() override { return false; }
    bool get_RequiresEncryption() override { return false; }
    vxrt::Ref<VXServiceSpec> get_ServiceSpec() override {
        // Builds a fresh spec on each call, with the first string left empty; the URLs that the
        // test below expects are built by the core.
        return vxrt::New<VXServiceSpec>(vxrt::String(), m_type, vxrt::String(m_protocol));
    }

private:
    VXServiceSpec::ServiceType m_type;
    const char16_t* m_protocol;
};

// Predefined kinds that the core has nothing behind (file, media) are left out, and a kind named
// twice is listed once.
TEST(DeviceList, DescribesEachSeenDeviceWithItsServicesInOrderThenThePredefinedOnes) {
    const auto id = FreshId("described");
    // The named device: a server with a display name, described through its parameters rather than
    // MakeCore's defaults.
    auto params = Params(id, {.name = u"Lab server"});
    params->set_DeviceType(Core::VXDeviceSpec::DeviceType::Server);
    params->set_Services(vxrt::Array<vxrt::Ref<Core::IVXService>>{
        vxrt::New<PlainService>(VXServiceSpec::ServiceType::Custom, u"x-lab/2"), nullptr,
        vxrt::New<PlainService>(VXServiceSpec::ServiceType::MediaServer, u"")});
    params->set_PredefinedServices(vxrt::Array<VXServiceSpec::ServiceType>{
        VXServiceSpec::ServiceType::Notifier, VXServiceSpec::ServiceType::FileService,
        VXServiceSpec::ServiceType::Notifier, VXServiceSpec::ServiceType::MediaServer});
    auto described = Core::VXCoreFactory::CreateVXCore(params);
    // Taking the master role before Start makes the device appear as primary in the viewer's list.
    described->EnableMasterRole(true);
    auto viewer = MakeCore(FreshId("viewer"));
    described->Start();
    viewer->Start();

    auto list = viewer->GetDeviceList();
    ASSERT_EQ(list.Length(), 1);
    const auto& spec = list[0];
    EXPECT_EQ(spec->get_ID().ToUtf8(), Utf8(id));
    EXPECT_EQ(spec->get_Name().ToUtf8(), "Lab server");
    EXPECT_EQ(spec->get_Type(), Core::VXDeviceSpec::DeviceType::Server);
    EXPECT_EQ(spec->get_Status().ToUtf8(), "online");
    EXPECT_TRUE(spec->get_IsPrimary());
    const auto base = "inproc://" + Utf8(id) + "/";
    struct Expected {
        VXServiceSpec::ServiceType type;
        std::string url, protocol;
    };
    // Tracing the inputs: the custom service is index 0, the null entry is skipped, and the media
    // service becomes index 1. Its empty protocol is listed as "vx/1". Of the predefined kinds,
    // the two Notifiers give one "notifier" entry, and FileService and MediaServer add nothing.
    const std::vector<Expected> expected = {
        {VXServiceSpec::ServiceType::Custom, base + "services/custom/0", "x-lab/2"},
        {VXServiceSpec::ServiceType::MediaServer, base + "services/media/1", "vx/1"},
        {VXServiceSpec::ServiceType::Notifier, base + "notifier", "vx-notify/1"},
    };
    const auto& services = spec->get_Services();
    ASSERT_EQ(services.Length(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < services.Length(); ++i) {
        const auto& e = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(services[i]->get_Type(), e.type) << i;
        EXPECT_EQ(services[i]->get_URL().ToUtf8(), e.url) << i;
        EXPECT_EQ(services[i]->get_Protocol().ToUtf8(), e.protocol) << i;
    }
    viewer->Stop();
    described->Stop();
}

// Every list hands out the same descriptions until a device changes; the change brings a new
// description and leaves the one in an earlier list as it was.
TEST(DeviceList, DescriptionsAreSnapshotsSharedUntilTheDeviceChanges) {
    auto described = MakeCore(FreshId("snapshot"));
    auto viewer = MakeCore(FreshId("viewer"));
    described->Start();
    viewer->Start();
    const auto before = viewer->GetDeviceList();
    ASSERT_EQ(before.Length(), 1);
    // Two readings with no change in between hand out the very same description object.
    EXPECT_EQ(viewer->GetDeviceList()[0].Get(), before[0].Get());
    EXPECT_FALSE(before[0]->get_IsPrimary());

    described->EnableMasterRole(true);
    const auto after = viewer->GetDeviceList();
    ASSERT_EQ(after.Length(), 1);
    // The role change gives a new description object in later lists.
    EXPECT_NE(after[0].Get(), before[0].Get());
    EXPECT_TRUE(after[0]->get_IsPrimary());
    // The description taken before the change still reports the old role.
    EXPECT_FALSE(before[0]->get_IsPrimary());
    viewer->Stop();
    described->Stop();
}

// Without explicit services or predefined kinds, a device lists two services: the information
// service at "<base>/info", then the notifier.
TEST(DeviceList, WithoutPredefinedServicesADeviceOffersTheInformationServiceAndTheNotifier) {
    const auto id = FreshId("defaults");
    auto a = MakeCore(id);
    auto b = MakeCore(FreshId("b"));
    a->Start();
    b->Start();
    // b sees only a, so the list holds a's description at index 0.
    const auto list = b->GetDeviceList();
    const auto& services = list[0]->get_Services();
    ASSERT_EQ(services.Length(), 2);
    EXPECT_EQ(services[0]->get_Type(), VXServiceSpec::ServiceType::Info);
    EXPECT_EQ(services[0]->get_URL().ToUtf8(), "inproc://" + Utf8(id) + "/info");
    EXPECT_EQ(services[1]->get_Type(), VXServiceSpec::ServiceType::Notifier);
    b->Stop();
    a->Stop();
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
