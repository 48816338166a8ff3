// Tests of the core object: creation, forwarding, the device list, the notifier and disposal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/IVXCore.h"
#include "api/IVXNotifier.h"
#include "tests/facade/FacadeTest.h"
#include "tests/fakecore/FakeVXNotifier.h"

namespace Vixora {
namespace {

using Testing::ExpectVXException;
using Testing::MakeDevice;
using Testing::Owned;
using Testing::T;
using Testing::Text;

// Adds a filter that keeps only the core object's own log entries.
class CoreObjectTest : public Testing::FacadeTest {
protected:
    // The log entries of the core object's own members.
    std::vector<std::string> CoreCalls() {
        std::vector<std::string> out;
        for (const auto& call : Script().Calls()) {
            // rfind at position 0 is a prefix test: "IVXCore.Start()" is kept and
            // "VXCoreFactory.CreateVXCore" is dropped.
            if (call.rfind("IVXCore.", 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
};

TEST_F(CoreObjectTest, HostDrivesTheCoreThroughEveryForwardingOperation) {
    fake->startResult = 7;
    auto core = CreateCore();
    // 7 is the startResult set above, passed through unchanged.
    EXPECT_EQ(core->Start(), 7);
    core->RefreshDeviceList();
    core->AddDeviceToMRegistrar();
    core->RemoveDeviceFromMRegistrar(VXString(T(u"dev-1")));
    // An empty VXString reaches the core as the empty id, logged as "".
    core->RemoveDeviceFromMRegistrar(VXString());
    core->RemoveDeviceFromMRegistrar();
    // The getters reflect the fake's state: false before EnableP2PMode(true), true after it.
    EXPECT_FALSE(core->IsP2PModeEnabled());
    core->EnableP2PMode(true);
    EXPECT_TRUE(core->IsP2PModeEnabled());
    core->EnableMasterRole(true);
    EXPECT_TRUE(core->IsMasterRole());
    core->EnableMasterRole(false);
    EXPECT_FALSE(core->IsMasterRole());
    core->Stop();

    const std::vector<std::string> expected = {
        "IVXCore.Start()",
        "IVXCore.RefreshDeviceList()",
        "IVXCore.AddDeviceToMRegistrar()",
        "IVXCore.RemoveDeviceFromMRegistrar(\"dev-1\")",
        "IVXCore.RemoveDeviceFromMRegistrar(\"\")",  // no text: the empty id, never null
        "IVXCore.RemoveDeviceFromMRegistrar()",
        "IVXCore.IsP2PModeEnabled()",
        "IVXCore.EnableP2PMode(true)",
        "IVXCore.IsP2PModeEnabled()",
        "IVXCore.EnableMasterRole(true)",
        "IVXCore.IsMasterRole()",
        "IVXCore.EnableMasterRole(false)",
        "IVXCore.IsMasterRole()",
        "IVXCore.Stop()",
    };
    // The full ordered log shows every operation forwards exactly once, getters included.
    EXPECT_EQ(CoreCalls(), expected);
}

TEST_F(CoreObjectTest, EveryCoreFailureReachesTheHostAsVXException) {
    struct Row {
        const char* member;
        std::function<void(IVXCore&)> call;
    };
    const std::vector<Row> rows = {
        {"IVXCore.Start", [](IVXCore& c) { c.Start(); }},
        {"IVXCore.Stop", [](IVXCore& c) { c.Stop(); }},
        {"IVXCore.RefreshDeviceList", [](IVXCore& c) { c.RefreshDeviceList(); }},
        {"IVXCore.AddDeviceToMRegistrar", [](IVXCore& c) { c.AddDeviceToMRegistrar(); }},
        {"IVXCore.RemoveDeviceFromMRegistrar",
         [](IVXCore& c) { c.RemoveDeviceFromMRegistrar(VXString(T(u"d"))); }},
        {"IVXCore.RemoveDeviceFromMRegistrar", [](IVXCore& c) { c.RemoveDeviceFromMRegistrar(); }},
        {"IVXCore.EnableP2PMode", [](IVXCore& c) { c.EnableP2PMode(true); }},
        {"IVXCore.IsP2PModeEnabled", [](IVXCore& c) { c.IsP2PModeEnabled(); }},
        {"IVXCore.EnableMasterRole", [](IVXCore& c) { c.EnableMasterRole(true); }},
        {"IVXCore.IsMasterRole", [](IVXCore& c) { c.IsMasterRole(); }},
        {"IVXCore.GetDeviceList", [](IVXCore& c) { c.GetDeviceList(); }},
        {"IVXCore.GetNotifier", [](IVXCore& c) { c.GetNotifier(); }},
    };
    auto core = CreateCore();
    // Each member is failed three ways in turn. Every FailWith call sets up the next call of that
    // member.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.member);
        // Core error code 5 must reach the host as DeviceUnreachable, with the message kept.
        Script().FailWithCoreException(row.member, 5, u"unreachable");
        ExpectVXException([&] { row.call(*core); }, VXErrorCode::DeviceUnreachable, u"unreachable");
        // Core code 14 has no mapping in this test's expectations and must come out as Unknown
        // with its message.
        Script().FailWithCoreException(row.member, 14, u"odd code");
        ExpectVXException([&] { row.call(*core); }, VXErrorCode::Unknown, u"odd code");
        // A runtime exception with no core code also maps to Unknown, with its message kept.
        Script().FailWithRuntimeException(row.member, u"broken");
        ExpectVXException([&] { row.call(*core); }, VXErrorCode::Unknown, u"broken");
    }
}

TEST_F(CoreObjectTest, DeviceListConvertsEveryDeviceWithItsServicesInOrder) {
    auto withoutServices = MakeDevice(u"b", -1);
    // Device b also gets -1 services, which converts to an empty service list.
    withoutServices->set_Name(nullptr);
    // The result must keep the order a, b, c.
    fake->deviceList = {MakeDevice(u"a", 3), withoutServices, MakeDevice(u"c", 0)};
    auto core = CreateCore();

    const VXArray<DeviceSpec> devices = core->GetDeviceList();
    ASSERT_EQ(devices.GetCount(), 3);
    const DeviceSpec& a = devices[0];
    EXPECT_EQ(Text(a.id), u"a");
    EXPECT_EQ(Text(a.name), u"name of a");
    EXPECT_EQ(a.type, DeviceType::Phone);
    EXPECT_EQ(Text(a.status), u"online");
    EXPECT_EQ(Text(a.osVersion), u"os 1.2");
    EXPECT_EQ(a.isPrimary, 1);
    ASSERT_EQ(a.services.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Traced for i = 1: url "a/svc1" and ServiceType value 2.
        EXPECT_EQ(Text(a.services[i].url), u"a/svc" + std::u16string(1, char16_t(u'0' + i)));
        EXPECT_EQ(a.services[i].type, static_cast<ServiceType>(i + 1));
    }
    EXPECT_EQ(Text(devices[1].id), u"b");
    EXPECT_EQ(devices[1].name.get(), nullptr);  // a null core name gives no text
    EXPECT_EQ(devices[1].services.GetCount(), 0);
    EXPECT_EQ(devices[2].services.GetCount(), 0);
}

TEST_F(CoreObjectTest, EmptyNullAndBrokenDeviceLists) {
    auto core = CreateCore();
    EXPECT_EQ(core->GetDeviceList().GetCount(), 0);

    // A null list from the core is reported as Unknown with the null-reference message.
    Script().ReturnNull("IVXCore.GetDeviceList");
    ExpectVXException([&] { core->GetDeviceList(); }, VXErrorCode::Unknown,
                      u"A null reference was used.");

    // A null element fails the conversion part-way; the partly built list is freed (the fixture
    // checks that no string buffer is left behind).
    fake->deviceList = {MakeDevice(u"a", 2), nullptr};
    // Only the exception type is checked here, not the code.
    EXPECT_THROW(core->GetDeviceList(), VXException);
}

TEST_F(CoreObjectTest, GetNotifierMakesANewProxyEachTimeOrNull) {
    auto notifier = vxrt::New<FakeCore::FakeVXNotifier>();
    auto core = CreateCore();
    EXPECT_EQ(core->GetNotifier(), nullptr);  // the core has none yet

    fake->notifier = notifier;
    // Owned disposes each proxy when it is reset or goes out of scope.
    Owned<IVXNotifier> first(core->GetNotifier());
    Owned<IVXNotifier> second(core->GetNotifier());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each call makes a new proxy, so the two pointers differ.
    EXPECT_NE(first.get(), second.get());
    first->SendEvent(VXString(T(u"t1")), VXString(T(u"p1")));
    first.reset();  // disposing one proxy leaves the other working
    second->SendEvent(VXString(T(u"t2")), VXString(T(u"p2")));
    EXPECT_EQ(notifier->Events().size(), 2u);
}

TEST_F(CoreObjectTest, CreationFailureThrowsTheMappedCodeAndReturnsNothing) {
    // Core code 10 from the factory maps to NotStarted, and CreateVXCore returns nothing.
    Script().FailWithCoreException("VXCoreFactory.CreateVXCore", 10, u"no core today");
    ExpectVXException([] { CreateVXCore(StartupParams()); }, VXErrorCode::NotStarted,
                      u"no core today");

    // A failing conversion step stops creation before the factory is asked.
    Script().ClearCalls();
    // set_DeviceID runs while the params are converted, so it fails before the factory.
    Script().FailWithRuntimeException("VXCoreStartupParams.set_DeviceID", u"bad id");
    StartupParams params;
    params.deviceName = VXString(T(u"kept until the object is freed"));
    ExpectVXException([&] { CreateVXCore(params); }, VXErrorCode::Unknown, u"bad id");
    // Zero factory calls proves creation stopped at the conversion step.
    EXPECT_EQ(Script().CountOf("VXCoreFactory.CreateVXCore"), 0);
}

TEST_F(CoreObjectTest, DisposeOfAStartedCoreCallsNoCoreMemberAndReleasesTheCore) {
    struct Listener : IDeviceChangeListener {
        int calls = 0;
        void VX_STDCALL OnDeviceAdded(DeviceSpec) override { ++calls; }
        void VX_STDCALL OnDeviceRemoved(const VXString&) override { ++calls; }
        void VX_STDCALL OnDeviceChanged(DeviceSpec) override { ++calls; }
        void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override {
            ++calls;
        }
    } listener;
    auto core = CreateCore();
    core->Start();
    core->AddChangeListener(&listener);
    Script().ClearCalls();

    // Disposes through Owned while the core is still started and a listener is attached.
    core.reset();  // Dispose

    // Dispose makes no core call at all: no Stop and no listener removal.
    EXPECT_TRUE(Script().Calls().empty());
    EXPECT_TRUE(fake->started);
    // Only the test's own handle remains, so the core object released the core.
    EXPECT_EQ(fake.Shared().use_count(), 1) << "the core object still holds the core";
    // The listener was not removed from the core, and its proxy was not cut off.
    ASSERT_EQ(fake->DeviceListeners().size(), 1u);
    // The fake still reaches the host listener through the proxy that was never removed.
    fake->RaiseDeviceRemoved(vxrt::String(u"d"));
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(CoreObjectTest, ActiveDAVClientSlotsAnswerWithoutCoreCall) {
    auto core = CreateCore();
    Script().ClearCalls();
    // Registration answers false with no core call, as the empty log checked below confirms.
    EXPECT_FALSE(core->RegisterActiveDAVClient(VXString(T(u"d")), nullptr));
    core->UnregisterActiveDAVClient(VXString(T(u"d")), nullptr);
    EXPECT_TRUE(Script().Calls().empty());
}

}  // namespace
}  // namespace Vixora
