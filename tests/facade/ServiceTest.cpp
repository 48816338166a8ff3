// Tests of service and notifier proxies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "api/IInfoService.h"
#include "api/IVXNotifier.h"
#include "api/IVXService.h"
#include "tests/facade/FacadeTest.h"
#include "tests/fakecore/FakeVXNotifier.h"
#include "tests/fakecore/FakeVXService.h"

namespace Vixora {
namespace {

using Testing::ExpectVXException;
using Testing::HostArray;
using Testing::Owned;
using Testing::T;
using Testing::Text;

class ServiceTest : public Testing::FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        // The script hands the fixture's own fake to the library whenever it asks the core for an
        // info service, so each test can set the fake's answers before creating a proxy and can
        // later compare identities against it.
        Script().createInfoService = [this] { return vxrt::Ref<Core::IVXService>(service); };
    }

    vxrt::Ref<FakeCore::FakeVXService> service = vxrt::New<FakeCore::FakeVXService>();
};

TEST_F(ServiceTest, QueriesForwardToTheCoreService) {
    service->requiresAuth = true;
    service->serviceSpec = vxrt::New<Core::VXServiceSpec>(
        vxrt::String(u"dav://here"), Core::VXServiceSpec::ServiceType::FileService, nullptr);
    // The proxy is created after the fake's fields are set, and each query below is answered by
    // the fake.
    Owned<IVXService> proxy(CreateInfoService());
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->RequiresAuth());
    EXPECT_FALSE(proxy->RequiresEncryption());
    const ServiceSpec spec = proxy->GetServiceSpec();
    EXPECT_EQ(Text(spec.url), u"dav://here");
    EXPECT_EQ(spec.type, ServiceType::FileService);
    // A core spec with a null protocol reaches the host with a null protocol too.
    EXPECT_EQ(spec.protocol.get(), nullptr);
}

TEST_F(ServiceTest, FailingQueriesReachTheCallerAndLeaveTheProxyUsable) {
    struct Row {
        const char* member;
        std::function<void(IVXService&)> call;
    };
    const std::vector<Row> rows = {
        {"IVXService.get_RequiresAuth", [](IVXService& s) { s.RequiresAuth(); }},
        {"IVXService.get_RequiresEncryption", [](IVXService& s) { s.RequiresEncryption(); }},
        {"IVXService.get_ServiceSpec", [](IVXService& s) { s.GetServiceSpec(); }},
    };
    Owned<IVXService> proxy(CreateInfoService());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.member);
        // The scripted failure covers only the next call to this member, so the retry below must
        // succeed; core code 12 arrives as AuthenticationFailed with the core's message unchanged.
        Script().FailWithCoreException(row.member, 12, u"who are you");
        ExpectVXException([&] { row.call(*proxy); }, VXErrorCode::AuthenticationFailed,
                          u"who are you");
        EXPECT_NO_THROW(row.call(*proxy));
    }
    // A null spec from the core is not passed on as an empty spec but raised as Unknown with the
    // null-reference message.
    Script().ReturnNull("IVXService.get_ServiceSpec");
    ExpectVXException([&] { proxy->GetServiceSpec(); }, VXErrorCode::Unknown,
                      u"A null reference was used.");
}

TEST_F(ServiceTest, DisposedServiceProxyLeavesTheCoreServiceWithTheCore) {
    // The weak pointer watches the fake without owning it, so the expiry check below shows that
    // some other owner still holds it.
    std::weak_ptr<FakeCore::FakeVXService> alive = service.Shared();
    Owned<IVXService> proxy(CreateInfoService());
    StartupParams params;
    params.services = HostArray<IVXService*>({proxy.get()});
    auto core = CreateCore(params);
    core->Start();
    // The host drops its record, the proxy and the fixture's reference, leaving only what the core
    // received.
    params = StartupParams();
    proxy.reset();
    service.Reset();
    EXPECT_FALSE(alive.expired()) << "the core lost the service it offers";
    // The core's entry is the fake itself, not a wrapper around the proxy.
    EXPECT_EQ(coreParams->get_Services()[0].Get(), alive.lock().get());
}

TEST_F(ServiceTest, SendEventPassesBothTextsAndEmptyTextsForStringsWithoutText) {
    auto notifier = vxrt::New<FakeCore::FakeVXNotifier>();
    fake->notifier = notifier;
    auto core = CreateCore();
    Owned<IVXNotifier> proxy(core->GetNotifier());
    proxy->SendEvent(VXString(T(u"type")), VXString(T(u"payload")));
    // Default VXString values carry no text.
    proxy->SendEvent(VXString(), VXString());
    const auto events = notifier->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Text(events[0].first), u"type");
    EXPECT_EQ(Text(events[0].second), u"payload");
    EXPECT_EQ(Text(events[1].first), u"");  // empty texts, never null
    EXPECT_EQ(Text(events[1].second), u"");

    // Core code 6 reaches the host as Timeout.
    Script().FailWithCoreException("IVXNotifier.SendEvent", 6, u"too slow");
    ExpectVXException([&] { proxy->SendEvent(VXString(), VXString()); }, VXErrorCode::Timeout,
                      u"too slow");
}

}  // namespace
}  // namespace Vixora
