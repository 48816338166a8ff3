// The information service (pings and descriptions) and the notifier with its inbox.
#include <gtest/gtest.h>

#include "core/VXInfoServiceFactory.h"
#include "refcore/NotifierInbox.h"
#include "tests/refcore/CoreTestSupport.h"

namespace Vixora::RefCoreTesting {
namespace {

using Core::ErrorCode;
using Core::VXInfoServiceFactory;
using Core::VXServiceSpec;

// Builds, without starting it, a core whose services and predefined kinds replace the defaults.
// Passing only Notifier as the predefined kind leaves out the default information service, so a
// core gets one only if it is in `services`.
vxrt::Ref<Core::IVXCore> WithServices(const std::u16string& id,
                                      vxrt::Array<vxrt::Ref<Core::IVXService>> services,
                                      vxrt::Array<VXServiceSpec::ServiceType> predefined) {
    auto params = Params(id);
    params->set_Services(std::move(services));
    params->set_PredefinedServices(std::move(predefined));
    return Core::VXCoreFactory::CreateVXCore(params);
}

TEST(InfoService, ThePingAnswersExactlyWhileTheDeviceIsStartedSeenAndOffersTheService) {
    const auto idA = FreshId("pinged");
    auto a = MakeCore(idA);
    auto b = MakeCore(FreshId("pinger"));
    // A client can be created before either core has started; Ping just answers false until the
    // device is reachable.
    auto client = VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(idA), b);
    EXPECT_FALSE(client->Ping());  // neither started
    b->Start();
    EXPECT_FALSE(client->Ping());  // not there yet
    a->Start();
    EXPECT_TRUE(client->Ping());
    b->EnableP2PMode(true);  // still seen through broadcast discovery
    EXPECT_TRUE(client->Ping());
    a->Stop();
    // Once a stops, it drops out of b's view and the ping fails again.
    EXPECT_FALSE(client->Ping());
    b->Stop();
}

TEST(InfoService, ADeviceWithoutTheServiceIsNotPingedAndOneWithItGivesItsDescription) {
    const auto idWith = FreshId("with-info");
    const auto idWithout = FreshId("without-info");
    // Offered as an explicit service, the information service is listed at "services/info/0" with
    // protocol "vx-info/1", unlike the default "/info" entry.
    auto with = WithServices(idWith, {VXInfoServiceFactory::CreateInfoService()},
                             {VXServiceSpec::ServiceType::Notifier});
    // With no services and only the notifier, this device has no information service to answer a
    // ping.
    auto without = WithServices(idWithout, nullptr, {VXServiceSpec::ServiceType::Notifier});
    auto asker = MakeCore(FreshId("asker"));
    with->Start();
    without->Start();
    asker->Start();

    auto withClient = VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(idWith), asker);
    auto withoutClient =
        VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(idWithout), asker);
    EXPECT_TRUE(withClient->Ping());
    EXPECT_FALSE(withoutClient->Ping());
    // A device that is seen but offers no information service is reported as NotFound, the same as
    // an unknown one.
    EXPECT_EQ(CodeOf([&] { withoutClient->GetDeviceSpecification(); }), ErrorCode::NotFound);

    auto spec = withClient->GetDeviceSpecification();
    EXPECT_EQ(spec->get_ID().ToUtf8(), Utf8(idWith));
    ASSERT_EQ(spec->get_Services().Length(), 2);
    EXPECT_EQ(spec->get_Services()[0]->get_Type(), VXServiceSpec::ServiceType::Info);
    EXPECT_EQ(spec->get_Services()[0]->get_URL().ToUtf8(),
              "inproc://" + Utf8(idWith) + "/services/info/0");
    EXPECT_EQ(spec->get_Services()[0]->get_Protocol().ToUtf8(), "vx-info/1");
    // The own device answers for itself.
    auto self = VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(idWith), with);
    EXPECT_TRUE(self->Ping());
    asker->Stop();
    without->Stop();
    with->Stop();
}

TEST(InfoService, UnknownDevicesStoppedCoresAndForeignArgumentsHaveTheirCodes) {
    auto core = MakeCore(FreshId("asking"));
    auto unknown = VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(u"nobody"), core);
    // A stopped core is refused with NotStarted before the device ID is even looked up; after
    // Start, the unknown ID gives NotFound.
    EXPECT_EQ(CodeOf([&] { unknown->GetDeviceSpecification(); }), ErrorCode::NotStarted);
    core->Start();
    EXPECT_EQ(CodeOf([&] { unknown->GetDeviceSpecification(); }), ErrorCode::NotFound);
    // An empty device ID and a null core are both refused when the client is created, not at first
    // use.
    EXPECT_EQ(
        CodeOf([&] { VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(u""), core); }),
        ErrorCode::InvalidArgument);
    EXPECT_EQ(
        CodeOf([] { VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(u"x"), nullptr); }),
        ErrorCode::InvalidArgument);
    // The service can be made and inspected on its own, without a core.
    auto service = VXInfoServiceFactory::CreateInfoService();
    EXPECT_FALSE(service->get_RequiresAuth());
    EXPECT_EQ(service->get_ServiceSpec()->get_Type(), VXServiceSpec::ServiceType::Info);
    core->Stop();
}

TEST(Notifier, AnEventReachesEveryDeviceThatSeesTheSenderAndNoOther) {
    const auto senderId = FreshId("sender");
    auto sender = MakeCore(senderId);
    auto seeing = MakeCore(FreshId("seeing"));
    // With broadcast off, "apart" neither sees the sender nor is seen by it.
    auto apart = MakeCore(FreshId("apart"), {.broadcast = false});
    sender->Start();
    seeing->Start();
    apart->Start();
    auto notifier = sender->GetNotifier();
    notifier->SendEvent(vxrt::String(u"door"), vxrt::String(u"open"));
    notifier->SendEvent(vxrt::String(u"door"), vxrt::String());
    // The inbox is read with no wait, so the test relies on both events being delivered by the
    // time SendEvent returns. The empty payload arrives as an empty string.
    const auto received = RefCore::NotifierInbox::Received(seeing);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(Utf8(received[0].senderId), Utf8(senderId));
    EXPECT_EQ(Utf8(received[0].type), "door");
    EXPECT_EQ(Utf8(received[0].payload), "open");
    EXPECT_EQ(Utf8(received[1].payload), "");
    EXPECT_TRUE(RefCore::NotifierInbox::Received(apart).empty());
    // The sender does not receive its own events.
    EXPECT_TRUE(RefCore::NotifierInbox::Received(sender).empty());
    EXPECT_EQ(CodeOf([&] { notifier->SendEvent(vxrt::String(u""), vxrt::String(u"x")); }),
              ErrorCode::InvalidArgument);
    apart->Stop();
    seeing->Stop();
    sender->Stop();
    // The notifier handle outlives its core's Stop, and even the loss of the core's last handle,
    // yet each send after either is refused with NotStarted.
    EXPECT_EQ(CodeOf([&] { notifier->SendEvent(vxrt::String(u"door"), vxrt::String()); }),
              ErrorCode::NotStarted);
    sender.Reset();
    EXPECT_EQ(CodeOf([&] { notifier->SendEvent(vxrt::String(u"door"), vxrt::String()); }),
              ErrorCode::NotStarted);
    // Received events stay readable after Stop.
    EXPECT_EQ(RefCore::NotifierInbox::Received(seeing).size(), 2u);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
