// A host's whole session with the core, through the public interfaces alone: parameters, creation,
// work, listeners and their events, and the orderly end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ICredentials.h"
#include "api/ICredentialsProvider.h"
#include "api/IDeviceChangeListener.h"
#include "api/IInfoService.h"
#include "api/IMasterRegistrationStateListener.h"
#include "api/IVXCore.h"
#include "api/IVXNotifier.h"
#include "api/IVXService.h"
#include "core/ICredentials.h"
#include "core/ICredentialsProvider.h"
#include "tests/facade/FacadeTest.h"
#include "tests/fakecore/FakeVXInfoService.h"
#include "tests/fakecore/FakeVXNotifier.h"
#include "tests/fakecore/FakeVXService.h"

namespace Vixora {
namespace {

using Testing::HostArray;
using Testing::MakeDevice;
using Testing::Owned;
using Testing::T;
using Testing::Text;

// One host object acts as both kinds of listener and also serves as provider and credentials.
// `heard` counts every event of either kind, so any delivery after the listeners are removed shows
// up as a change.
struct Host : IDeviceChangeListener,
              IMasterRegistrationStateListener,
              ICredentialsProvider,
              ICredentials {
    std::vector<DeviceSpec> added;
    std::vector<RegistrarHost> failedAt;
    int heard = 0;
    void VX_STDCALL OnDeviceAdded(DeviceSpec d) override {
        added.push_back(d);
        ++heard;
    }
    void VX_STDCALL OnDeviceRemoved(const VXString&) override { ++heard; }
    void VX_STDCALL OnDeviceChanged(DeviceSpec) override { ++heard; }
    void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override { ++heard; }
    void VX_STDCALL VXRegistrationStateChanged(const VXString&, bool) override { ++heard; }
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host, const VXString&,
                                         const VXString&) override {
        failedAt.push_back(host);
        ++heard;
    }
    // Returns itself, so the credentials live exactly as long as the provider, which is the test's
    // stack object.
    ICredentials* GetCredentials() override { return this; }
    VXString GetUserName() override { return VXString(T(u"alice")); }
    VXString GetPassword() override { return VXString(T(u"secret")); }
};

class HostSessionTest : public Testing::FacadeTest {};

TEST_F(HostSessionTest, AHostRunsTheCoreFromStartToEnd) {
    // What the core answers.
    auto coreService = vxrt::New<FakeCore::FakeVXService>();
    // The script lambdas capture by reference, so they rely on coreService and peerInfo staying
    // alive until the test ends.
    Script().createInfoService = [&] { return vxrt::Ref<Core::IVXService>(coreService); };
    auto peerInfo = vxrt::New<FakeCore::FakeVXInfoService>();
    // The peer client's record has one service, while the core's device list has two. This tells
    // the checks below which source gave each answer.
    peerInfo->deviceSpec = MakeDevice(u"peer", 1);
    Script().createInfoServiceClient = [&](vxrt::String, vxrt::Ref<Core::IVXCore>) {
        return vxrt::Ref<Core::IVXInfoService>(peerInfo);
    };
    auto coreNotifier = vxrt::New<FakeCore::FakeVXNotifier>();
    fake->notifier = coreNotifier;
    fake->deviceList = {MakeDevice(u"peer", 2)};

    Host host;
    Owned<IVXCore> core;
    // The info service is created before the core so that it can be listed in the startup
    // parameters.
    Owned<IVXService> info(CreateInfoService());
    {
        RegistrarHost registrar;
        registrar.hostname = VXString(T(u"reg.example"));
        registrar.port = 443;
        StartupParams params;
        params.deviceName = VXString(T(u"host"));
        params.deviceID = VXString(T(u"host-1"));
        params.deviceType = DeviceType::Tablet;
        // HostArray allocates a host-owned container, just as a real host would build one.
        params.services = HostArray<IVXService*>({info.get()});
        params.registrars = HostArray<RegistrarHost>({registrar});
        params.credentialsProvider = &host;
        // CreateVXCore has to copy everything it needs, because params, registrar and both arrays
        // end with this block.
        core.reset(CreateVXCore(params));
    }  // the host's record is gone; the core object keeps its copy
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Text(core->GetStartupParams().deviceID), u"host-1");
    // The host's IVXService entry reached the core as the core service that the createInfoService
    // script handed out.
    EXPECT_TRUE(coreParams->get_Services()[0].SameObject(coreService));

    EXPECT_EQ(core->Start(), 0);
    core->AddChangeListener(&host);
    core->AddMasterRegistrationStateListener(&host);

    // This comes from fake->deviceList: one device, "peer", with two services.
    const VXArray<DeviceSpec> devices = core->GetDeviceList();
    ASSERT_EQ(devices.GetCount(), 1);
    EXPECT_EQ(devices[0].services.GetCount(), 2);
    core->AddDeviceToMRegistrar();
    core->EnableP2PMode(true);
    EXPECT_TRUE(core->IsP2PModeEnabled());
    core->EnableMasterRole(true);
    EXPECT_TRUE(core->IsMasterRole());

    // The notifier is an object the host must dispose, so it is held as Owned.
    Owned<IVXNotifier> notifier(core->GetNotifier());
    ASSERT_NE(notifier, nullptr);
    notifier->SendEvent(VXString(T(u"hello")), VXString(T(u"world")));
    EXPECT_EQ(coreNotifier->Events().size(), 1u);

    // devices[0].id is "peer". The client comes from the createInfoServiceClient script, so it is
    // backed by peerInfo.
    Owned<IInfoService> peer(CreateInfoServiceClient(devices[0].id, core.get()));
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->Ping());
    EXPECT_EQ(Text(peer->GetDeviceSpecification().id), u"peer");

    // The core asks for credentials and raises events on its own.
    const auto credentials = coreParams->get_CredentialsProvider()->get_Credentials();
    // The provider proxy calls Host::GetCredentials, which returns the host itself.
    EXPECT_EQ(Text(credentials->get_UserName()), u"alice");
    EXPECT_EQ(Text(credentials->get_Password()), u"secret");
    // The device carries three services, which is how its record can be told apart from the peer's
    // two.
    fake->RaiseDeviceAdded(MakeDevice(u"new", 3));
    // The registrar has extra text "x", but the host is expected to receive null extra.
    fake->RaiseRegistrationFailed(vxrt::New<Core::VXCoreStartupParams::RegistrarHost>(
                                      vxrt::String(u"reg.example"), 443, vxrt::String(u"x")),
                                  vxrt::String(u"alice"), vxrt::String(u"secret"));
    ASSERT_EQ(host.added.size(), 1u);
    EXPECT_EQ(host.added[0].services.GetCount(), 3);
    ASSERT_EQ(host.failedAt.size(), 1u);
    EXPECT_EQ(Text(host.failedAt[0].hostname), u"reg.example");
    EXPECT_EQ(host.failedAt[0].extra.get(), nullptr);

    // The orderly end: listeners off, core stopped, every object disposed.
    core->RemoveChangeListener(&host);
    core->RemoveMasterRegistrationStateListener(&host);
    core->RemoveDeviceFromMRegistrar();
    core->Stop();
    // Objects obtained through the core are disposed first, then the core, and the info service
    // listed in its parameters last.
    peer.reset();
    notifier.reset();
    core.reset();
    info.reset();
    // This snapshot is taken after both listeners were removed, so the two events raised next must
    // leave the count unchanged.
    const int heard = host.heard;
    fake->RaiseDeviceRemoved(vxrt::String(u"new"));
    fake->RaiseRegistrationStateChanged(vxrt::String(u"alice"), false);
    EXPECT_EQ(host.heard, heard) << "an event reached a removed listener";
    // Shows that the host's Stop reached the fake core.
    EXPECT_FALSE(fake->started);
}

}  // namespace
}  // namespace Vixora
