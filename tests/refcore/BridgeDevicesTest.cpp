// Devices end to end: native hosts on the bridge and the reference core, no test double.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// A native listener that, on the core's thread, removes itself and adds its partner, while host
// threads add and remove the same listeners and a device starts and stops: nothing deadlocks
// (the bridge holds its lock across the core's add and remove calls, which never wait for a
// delivery), and nothing races under ThreadSanitizer.
class SwappingListener final : public IDeviceChangeListener {
public:
    void VX_STDCALL OnDeviceAdded(DeviceSpec) override { Swap(); }
    void VX_STDCALL OnDeviceRemoved(const VXString&) override { Swap(); }
    void VX_STDCALL OnDeviceChanged(DeviceSpec) override { Swap(); }
    void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override { Swap(); }

    IVXCore* core = nullptr;
    SwappingListener* partner = nullptr;
    std::atomic<int> heard{0};

private:
    void Swap() {
        ++heard;
        core->RemoveChangeListener(this);
        core->AddChangeListener(partner);
    }
};

TEST(BridgeDevices, ListenersSwappedFromDeliveriesAndHostThreadsWhileADeviceComesAndGoes) {
    HostCore watcher(FreshNativeId("watcher"));
    SwappingListener first;
    SwappingListener second;
    first.core = second.core = watcher.get();
    first.partner = &second;
    second.partner = &first;
    watcher->AddChangeListener(&first);
    watcher->Start();
    std::atomic<bool> done{false};
    std::jthread host([&] {
        while (!done) {
            watcher->AddChangeListener(&second);
            watcher->RemoveChangeListener(&first);
            watcher->GetDeviceList();
        }
    });
    HostCore comer(FreshNativeId("comer"));
    for (int round = 0; round < 30; ++round) {
        comer->Start();
        comer->Stop();
    }
    done = true;
    host.join();
    watcher->RemoveChangeListener(&first);
    watcher->RemoveChangeListener(&second);
    watcher->Stop();  // nothing reaches either listener any more
    EXPECT_GT(first.heard + second.heard, 0);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
