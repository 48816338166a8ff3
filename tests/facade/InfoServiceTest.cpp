// Tests of the information service: the service factory, clients and the runtime entry.
#include <gtest/gtest.h>

#include <vector>

#include "api/IInfoService.h"
#include "facade/test_InfoServiceCreator.h"
#include "tests/facade/FacadeTest.h"
#include "tests/facade/HostCore.h"
#include "tests/fakecore/FakeVXInfoService.h"

namespace Vixora {
namespace {

using Testing::ExpectVXException;
using Testing::HostCore;
using Testing::MakeDevice;
using Testing::Owned;
using Testing::T;
using Testing::Text;

// Fixture in which every client request is answered by a fresh fake client.
class InfoServiceTest : public Testing::FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        // Each client request gets a new core client; the core it was asked for is recorded.
        Script().createInfoServiceClient = [this](vxrt::String, vxrt::Ref<Core::IVXCore> core) {
            // Records the core that the library asked for, so a test can check which object the
            // host's core handle was mapped to.
            askedCores.push_back(core);
            clients.push_back(vxrt::New<FakeCore::FakeVXInfoService>());
            return vxrt::Ref<Core::IVXInfoService>(clients.back());
        };
    }

    // askedCores and clients are indexed by request order: entry 0 belongs to the first
    // CreateInfoServiceClient call.
    std::vector<vxrt::Ref<Core::IVXCore>> askedCores;
    std::vector<vxrt::Ref<FakeCore::FakeVXInfoService>> clients;
};

TEST_F(InfoServiceTest, ClientAsksTheCoreBehindTheHostsCoreObjectAndForwardsQueries) {
    auto core = CreateCore();
    // The host's own core object is passed here, not the fake core.
    Owned<IInfoService> client(CreateInfoServiceClient(VXString(T(u"dev-7")), core.get()));
    ASSERT_NE(client, nullptr);
    // The call log writes the device id as quoted text and the core argument as "object".
    EXPECT_EQ(
        Script().CallsOf("VXInfoServiceFactory.CreateInfoServiceClient"),
        std::vector<std::string>{"VXInfoServiceFactory.CreateInfoServiceClient(\"dev-7\",object)"});
    ASSERT_EQ(askedCores.size(), 1u);
    // The host's IVXCore was mapped back to the fake core that the createCore script returned.
    EXPECT_TRUE(askedCores[0].SameObject(fake));

    // pingResult starts out true, as the first Ping shows, until it is set false.
    clients[0]->deviceSpec = MakeDevice(u"dev-7", 1);
    EXPECT_TRUE(client->Ping());
    clients[0]->pingResult = false;
    EXPECT_FALSE(client->Ping());
    const DeviceSpec spec = client->GetDeviceSpecification();
    EXPECT_EQ(Text(spec.id), u"dev-7");
    EXPECT_EQ(spec.services.GetCount(), 1);

    // The client keeps its core client, not the core object.
    core.reset();
    // Ping still reaches clients[0], whose pingResult was set false earlier, so false shows that
    // the client outlived the core object.
    EXPECT_FALSE(client->Ping());
}

TEST_F(InfoServiceTest, DeviceIdWithoutTextIsTheEmptyId) {
    auto core = CreateCore();
    // A default VXString with no text is passed on to the core as "".
    Owned<IInfoService> client(CreateInfoServiceClient(VXString(), core.get()));
    EXPECT_EQ(
        Script().CallsOf("VXInfoServiceFactory.CreateInfoServiceClient"),
        std::vector<std::string>{"VXInfoServiceFactory.CreateInfoServiceClient(\"\",object)"});
}

// Neither a null core nor a host-made core yields a client, and the factory is never called.
TEST_F(InfoServiceTest, NullOrForeignCoreGivesNoClientAndNoCoreCall) {
    HostCore foreign;
    EXPECT_EQ(CreateInfoServiceClient(VXString(T(u"d")), nullptr), nullptr);
    EXPECT_EQ(CreateInfoServiceClient(VXString(T(u"d")), &foreign), nullptr);
    EXPECT_EQ(Script().CountOf("VXInfoServiceFactory.CreateInfoServiceClient"), 0);
}

// Each request produces its own fake client. Setting clients[1] changes only the second proxy, and
// disposing the first leaves the second working.
TEST_F(InfoServiceTest, TwoClientsAreIndependent) {
    auto core = CreateCore();
    Owned<IInfoService> first(CreateInfoServiceClient(VXString(T(u"d")), core.get()));
    Owned<IInfoService> second(CreateInfoServiceClient(VXString(T(u"d")), core.get()));
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_NE(first.get(), second.get());
    clients[1]->pingResult = false;
    EXPECT_TRUE(first->Ping());
    first.reset();
    EXPECT_FALSE(second->Ping());
}

TEST_F(InfoServiceTest, FailingQueriesLeaveTheClientUsable) {
    auto core = CreateCore();
    Owned<IInfoService> client(CreateInfoServiceClient(VXString(T(u"d")), core.get()));
    // A core exception with code 5 is expected to reach the host as DeviceUnreachable. The
    // scripted failure affects only one call, as the Ping right after it shows.
    Script().FailWithCoreException("IVXInfoService.Ping", 5, u"gone");
    ExpectVXException([&] { client->Ping(); }, VXErrorCode::DeviceUnreachable, u"gone");
    EXPECT_TRUE(client->Ping());

    Script().FailWithRuntimeException("IVXInfoService.GetDeviceSpecification", u"broken");
    ExpectVXException([&] { client->GetDeviceSpecification(); }, VXErrorCode::Unknown, u"broken");
    // A null result is also turned into a VXException, and the next call succeeds again.
    Script().ReturnNull("IVXInfoService.GetDeviceSpecification");
    EXPECT_THROW(client->GetDeviceSpecification(), VXException);
    EXPECT_NO_THROW(client->GetDeviceSpecification());
}

TEST_F(InfoServiceTest, FactoryFailuresReachTheHostAsVXException) {
    // Core codes 8 and 2 are expected to arrive as IOError and NotFound, each with the core's
    // text.
    Script().FailWithCoreException("VXInfoServiceFactory.CreateInfoService", 8, u"no service");
    ExpectVXException([] { CreateInfoService(); }, VXErrorCode::IOError, u"no service");

    auto core = CreateCore();
    Script().FailWithCoreException("VXInfoServiceFactory.CreateInfoServiceClient", 2, u"no device");
    ExpectVXException([&] { CreateInfoServiceClient(VXString(T(u"d")), core.get()); },
                      VXErrorCode::NotFound, u"no device");
}

TEST_F(InfoServiceTest, CreatorProxyIsUsedAndDisposedLikeAnyOther) {
    auto coreClient = vxrt::New<FakeCore::FakeVXInfoService>();
    coreClient->pingResult = false;
    // The proxy is built straight from the core client, without going through any factory.
    auto* client = static_cast<IInfoService*>(test_InfoServiceCreator::Create(coreClient));
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->Ping());
    // The count is 2: coreClient itself plus the handle the proxy holds.
    EXPECT_EQ(coreClient.Shared().use_count(), 2);
    client->Dispose();
    EXPECT_EQ(coreClient.Shared().use_count(), 1) << "disposing the proxy releases its handle";
}

}  // namespace
}  // namespace Vixora
