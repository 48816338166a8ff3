// Devices end to end: native hosts on the bridge and the reference core, no test double.
#include <gtest/gtest.h>

#include "tests/refcore/BridgeTestSupport.h"

namespace Vixora::RefCoreTesting {
namespace {

TEST(BridgeDevices, AHostHearsAnotherHostsDeviceAppearAndGoAndListsItWithItsServices) {
    const auto idA = FreshNativeId("host-a");
    const auto a = Ascii(idA);
    HostCore coreA(idA);
    HostCore coreB(FreshNativeId("host-b"));
    NativeDeviceListener listener;
    coreB->AddChangeListener(&listener);
    EXPECT_EQ(coreB->Start(), 0);
    EXPECT_EQ(coreA->Start(), 1);

    auto list = coreB->GetDeviceList();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(Ascii(list[0].id), a);
    EXPECT_EQ(Ascii(list[0].name), "host device");
    EXPECT_EQ(list[0].type, DeviceType::Phone);
    ASSERT_EQ(list[0].services.GetCount(), 2);
    EXPECT_EQ(list[0].services[0].type, ServiceType::Info);
    EXPECT_EQ(Ascii(list[0].services[0].url), "inproc://" + a + "/info");
    EXPECT_EQ(list[0].services[1].type, ServiceType::Notifier);

    coreA->Stop();
    const std::vector<std::string> expected = {"added " + a, "state " + a + " 2",
                                               "state " + a + " 0", "removed " + a};
    EXPECT_EQ(listener.WaitFor(expected.size()), expected);
    coreB->RemoveChangeListener(&listener);
}

TEST(BridgeDevices, TheCoresRefusalsReachTheHostWithTheirCodes) {
    const auto id = FreshNativeId("refused");
    HostCore first(id);
    HostCore second(id);
    EXPECT_EQ(NativeCodeOf([&] { first->GetDeviceList(); }),
              static_cast<int>(VXErrorCode::NotStarted));
    first->Start();
    EXPECT_EQ(NativeCodeOf([&] { first->Start(); }), static_cast<int>(VXErrorCode::AlreadyStarted));
    EXPECT_EQ(NativeCodeOf([&] { second->Start(); }), static_cast<int>(VXErrorCode::AlreadyExists));
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
