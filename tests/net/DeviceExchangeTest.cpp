// A started device reached over HTTP as a device of another process reaches it: ping,
// description, events, registrations and file-change subscriptions through RemoteDevice.
#include <gtest/gtest.h>

#include <thread>

#include "core/DAVServiceFactory.h"
#include "core/ICredentialsProvider.h"
#include "core/IVXMasterRegistrationStateListener.h"
#include "core/VXInfoServiceFactory.h"
#include "refcore/NotifierInbox.h"
#include "refcore/http/RemoteDevice.h"
#include "runtime/IDisposable.h"
#include "tests/net/ServingDevice.h"
#include "tests/refcore/CoreTestSupport.h"
#include "tests/refcore/LineLog.h"
#include "tests/refcore/MemoryFileService.h"

namespace Vixora::RefCoreTesting {
namespace {

using namespace std::chrono_literals;
using Core::ErrorCode;
using Core::VXCoreStartupParams;
using RefCore::ChangeRecord;
using RefCore::RegistrationRequest;
using RefCore::RemoteDevice;

// Widens each byte to one char16_t. This is exact only for ASCII input, so the tests use it only
// to compare the device's ASCII URLs with the UTF-16 fields of a described record.
std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(DeviceExchange, ADeviceAnswersPingAndDescribesItselfAsItAnnouncesItself) {
    ServingDevice device;
    auto remote = device.Remote();
    // Ping returns nothing to check. If it throws, the test fails before Describe runs.
    remote.Ping();
    const auto record = remote.Describe();
    EXPECT_EQ(record.id, device.id);
    EXPECT_EQ(record.name, u"device");
    EXPECT_TRUE(record.isPrimary);
    EXPECT_EQ(record.registrarPort, device.port);
    ASSERT_FALSE(record.services.empty());
    // The first described service must carry the same URL the serving device reports as
    // serviceUrl, compared after widening.
    EXPECT_EQ(record.services[0].url, Wide(device.serviceUrl));
    EXPECT_EQ(record.services[0].protocol, u"webdav");
}

// Four threads share one RemoteDevice and each calls Describe five times. The count reaches 4 × 5
// = 20 only if every call returns and every answer names this device.
TEST(DeviceExchange, ConcurrentCallsEachGetTheirOwnAnswer) {
    ServingDevice device;
    auto remote = device.Remote();
    std::vector<std::thread> callers;
    // Atomic because all four threads add to it at once.
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                right += remote.Describe().id == device.id ? 1 : 0;
            }
        });
    }
    for (auto& c : callers) {
        c.join();
    }
    EXPECT_EQ(right.load(), 20);
}

TEST(DeviceExchange, AnEventSentOverHttpArrivesInTheDevicesInbox) {
    ServingDevice device;
    // The text holds &, < and >, so it must cross the HTTP body and come back unchanged. The inbox
    // is read as soon as SendEvent returns, with no wait, so delivery must be complete by then.
    device.Remote().SendEvent({u"far-away", u"door", u"open & <shut>"});
    const auto received = RefCore::NotifierInbox::Received(device.core);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (RefCore::NotifierEvent{u"far-away", u"door", u"open & <shut>"}));
}

// One registration attempt: whether the serving device is a master registrar, the credentials
// sent, and the error expected, or none for success. The name field becomes the instance's
// test-name suffix.
struct RegisterCase {
    const char* name;
    bool master;
    const char16_t* user;
    const char16_t* password;
    std::optional<ErrorCode> failure;
};

class Register : public testing::TestWithParam<RegisterCase> {};

TEST_P(Register, TheRegistrarAcceptsOnlyItsOwnCredentialsProvedByDigest) {
    const auto& c = GetParam();
    ServingDevice registrar(c.master);
    auto remote = registrar.Remote();
    const auto member = FreshId("member");
    std::u16string answered;
    // CodeOf yields the error code thrown by the call as an optional, which is then compared
    // directly with the expected failure.
    const auto failure = CodeOf([&] {
        answered = remote.Register(RegistrationRequest{member, c.user, c.password});
    });
    EXPECT_EQ(failure, c.failure);
    if (c.failure) {
        // Nothing was registered: the registrar does not know the device.
        EXPECT_EQ(CodeOf([&] { registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(member)); }),
                  ErrorCode::NotFound);
        return;
    }
    // A successful Register answers with the registrar's own id.
    EXPECT_EQ(answered, registrar.id);
    // Deregistering over HTTP makes the registrar forget the device.
    remote.Deregister(registrar.id, member);
    EXPECT_EQ(CodeOf([&] { registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(member)); }),
              ErrorCode::NotFound);
}

// Only "team"/"secret" succeeds against a master. Changing either one gives AuthenticationFailed,
// and a device that is not a master gives NotFound. The last lambda names each instance after its
// case, so names must stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, Register,
    testing::Values(
        RegisterCase{"own_credentials", true, u"team", u"secret", std::nullopt},
        RegisterCase{"wrong_password", true, u"team", u"guess", ErrorCode::AuthenticationFailed},
        RegisterCase{"wrong_user", true, u"other", u"secret", ErrorCode::AuthenticationFailed},
        RegisterCase{"no_registrar", false, u"team", u"secret", ErrorCode::NotFound}),
    [](const auto& p) { return std::string(p.param.name); });

// The first removal succeeds because the registration is still held. The second gives NotFound,
// which shows that exactly one registration existed.
TEST(DeviceExchange, ARegistrationStaysUntilTheDeviceDeregisters) {
    ServingDevice registrar;
    auto remote = registrar.Remote();
    const auto member = FreshId("member");
    remote.Register(RegistrationRequest{member, u"team", u"secret"});
    // Still registered: the registrar can drop it (once).
    registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(member));
    EXPECT_EQ(CodeOf([&] { registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(member)); }),
              ErrorCode::NotFound);
}

// Records "on USER" and "off USER".
class RegistrationRecorder final : public Core::IVXMasterRegistrationStateListener, public LineLog {
public:
    // A registration of user "team" turning on records "on team"; turning off records "off team".
    void VXRegistrationStateChanged(vxrt::String user, bool bOn) override {
        Record((bOn ? "on " : "off ") + user.ToUtf8());
    }
    void VXRegistrationFailed(vxrt::Ref<VXCoreStartupParams::RegistrarHost>, vxrt::String,
                              vxrt::String) override {
        Record("failed");
    }
};

TEST(DeviceExchange, ADeviceToldOverHttpThatItsRegistrationEndedHearsItEnd) {
    ServingDevice registrar;
    // The member is not a master and is pointed at the registrar's port, so AddDeviceToMRegistrar
    // registers it there, and the recorder hears "on team".
    ServingDevice member(false, registrar.port);
    auto recorder = vxrt::New<RegistrationRecorder>();
    member.core->AddMasterRegistrationStateListener(recorder);
    member.core->AddDeviceToMRegistrar();
    ASSERT_EQ(recorder->WaitFor(1), std::vector<std::string>{"on team"});
    // EndRegistration is sent to the member, naming the registrar. The member then reports the
    // registration off, so the second line follows the first in order.
    member.Remote().EndRegistration(member.id, registrar.id);
    EXPECT_EQ(recorder->WaitFor(2), (std::vector<std::string>{"on team", "off team"}));
}

TEST(DeviceExchange, AFileChangeReachesTheHttpSubscriberThroughItsPoll) {
    ServingDevice device;
    auto remote = device.Remote();
    // The subscriber names the service by another host; the path picks the service.
    const std::string named =
        "http://localhost:" + std::to_string(device.port) + "/services/dav/0/";
    remote.Subscribe(Wide(named), u"far-1");
    device.files->Report(u"/docs/a.txt");
    device.files->Report(u"/docs/b.txt");
    std::vector<ChangeRecord> changes;
    // Polls up to ten times, each waiting up to 5 s, and stops once two changes are gathered,
    // because one poll may return only some of the reported changes.
    for (int polls = 0; polls < 10 && changes.size() < 2; ++polls) {
        auto more = remote.PollChanges(u"far-1", 5s);
        changes.insert(changes.end(), more.begin(), more.end());
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].servingDeviceId, device.id);
    EXPECT_EQ(changes[0].serviceUrl, Wide(named));
    EXPECT_EQ(changes[0].reportedDeviceId, u"reported-id");
    ASSERT_TRUE(changes[0].resource);
    EXPECT_EQ(changes[0].resource->uri, u"/docs/a.txt");
    EXPECT_EQ(changes[1].resource->uri, u"/docs/b.txt");

    // After unsubscribing nothing is kept for it, and the service loses the device's listener.
    remote.Unsubscribe(Wide(named), u"far-1");
    // Once unsubscribed, the subscriber id is unknown, so even a 0 ms poll fails with NotFound.
    EXPECT_EQ(CodeOf([&] { remote.PollChanges(u"far-1", 0ms); }), ErrorCode::NotFound);
    EXPECT_TRUE(device.files->Listeners().empty());
}

TEST(DeviceExchange, APollWithoutChangesEndsEmptyAtItsWait) {
    ServingDevice device;
    auto remote = device.Remote();
    remote.Subscribe(Wide(device.serviceUrl), u"far-2");
    // With nothing reported, the poll waits its 200 ms and returns an empty list rather than
    // throwing.
    EXPECT_TRUE(remote.PollChanges(u"far-2", 200ms).empty());
}

TEST(DeviceExchange, AStoppingDeviceEndsAWaitingPoll) {
    ServingDevice device;
    auto remote = device.Remote();
    remote.Subscribe(Wide(device.serviceUrl), u"far-4");
    std::optional<ErrorCode> polled;
    // The poller's 20 s wait is far longer than the 200 ms sleep, so Stop arrives while the poll
    // is still waiting.
    std::thread poller([&] { polled = CodeOf([&] { remote.PollChanges(u"far-4", 20s); }); });
    std::this_thread::sleep_for(200ms);
    device.core->Stop();
    poller.join();
    // Not an empty answer at the end of the wait: the device said it is going.
    EXPECT_EQ(polled, ErrorCode::DeviceUnreachable);
}

TEST(DeviceExchange, SubscriptionsNeedAServedServiceAndPollsASubscription) {
    ServingDevice device;
    auto remote = device.Remote();
    const std::string elsewhere =
        "http://127.0.0.1:" + std::to_string(device.port) + "/services/dav/7/";
    // Service index 7 is not served on this port, so Subscribe fails. Because far-3 is never
    // created, polling it also gives NotFound.
    EXPECT_EQ(CodeOf([&] { remote.Subscribe(Wide(elsewhere), u"far-3"); }), ErrorCode::NotFound);
    EXPECT_EQ(CodeOf([&] { remote.PollChanges(u"far-3", 0ms); }), ErrorCode::NotFound);
}

TEST(DeviceExchange, NothingListeningIsUnreachable) {
    // The ServingDevice is destroyed at the end of the block, leaving its port with nothing
    // listening. Every call through a RemoteDevice with a 2 s timeout must then give
    // DeviceUnreachable.
    std::uint16_t closed = 0;
    {
        ServingDevice gone;
        closed = gone.port;
    }
    RemoteDevice remote("127.0.0.1", closed, 2s);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { remote.Ping(); }, [&] { remote.Describe(); },
             [&] {
                 remote.Register(RegistrationRequest{u"m", u"team", u"secret"});
             },
             [&] { remote.PollChanges(u"x", 0ms); }}) {
        EXPECT_EQ(CodeOf(call), ErrorCode::DeviceUnreachable);
    }
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
