// Tests of the conversion of a host's StartupParams into the core's startup parameters, and of
// the copy that the core object keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "api/IInfoService.h"
#include "api/StartupParams.h"
#include "core/ICredentialsProvider.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Exception.h"
#include "tests/facade/FacadeTest.h"
#include "tests/fakecore/FakeVXService.h"

namespace Vixora {
namespace {

using Testing::HostArray;
using Testing::Owned;
using Testing::T;
using Testing::Text;

// A service that the host implemented itself: the core cannot offer it.
struct HostService : IVXService {
    void VX_STDCALL Dispose() override {}
    bool VX_STDCALL RequiresAuth() override { return false; }
    bool VX_STDCALL RequiresEncryption() override { return false; }
    ServiceSpec VX_STDCALL GetServiceSpec() override { return ServiceSpec(); }
};

struct NoProvider : ICredentialsProvider {
    ICredentials* GetCredentials() override { return nullptr; }
};

RegistrarHost Registrar(const char16_t* host, int port, const char16_t* extra) {
    RegistrarHost r;
    r.hostname = VXString(T(host));
    r.port = port;
    r.extra = extra != nullptr ? VXString(T(extra)) : VXString();
    return r;
}

// A host's own array container that counts its references and frees nothing, so that a test can
// see every reference the library takes and gives back.
template <class T>
class CountedContainer final : public VXArrayDataContainer<T> {
public:
    explicit CountedContainer(std::vector<T> items) : m_items(std::move(items)) {}
    long VX_STDCALL AddRef() override { return ++refs; }
    long VX_STDCALL Release() override { return --refs; }
    T* VX_STDCALL get() const override { return const_cast<T*>(m_items.data()); }
    int VX_STDCALL size() const override { return static_cast<int>(m_items.size()); }

    std::atomic<long> refs{1};  // the first one, adopted by the host's VXArray

private:
    std::vector<T> m_items;
};

class StartupParamsTest : public Testing::FacadeTest {
protected:
    // The startup members of the log, in call order.
    std::vector<std::string> StartupCalls() {
        std::vector<std::string> out;
        for (const auto& call : Script().Calls()) {
            if (call.rfind("VXCoreStartupParams.", 0) == 0 ||
                call.rfind("RegistrarHost.", 0) == 0 || call.rfind("VXCoreFactory.", 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
};

TEST_F(StartupParamsTest, EveryMemberReachesTheCoreInOrder) {
    auto coreService = vxrt::New<FakeCore::FakeVXService>();
    Script().createInfoService = [&] { return vxrt::Ref<Core::IVXService>(coreService); };
    Owned<IVXService> ownService(CreateInfoService());
    HostService hostService;
    NoProvider provider;

    StartupParams params;
    params.deviceName = VXString(T(u"my device"));
    params.deviceID = VXString(T(u"id-1"));
    params.deviceType = DeviceType::Tablet;
    params.services = HostArray<IVXService*>({&hostService, ownService.get(), nullptr});
    params.predefinedServices =
        HostArray<ServiceType>({ServiceType::Info, ServiceType::Custom, ServiceType::None});
    params.registrars = HostArray<RegistrarHost>(
        {Registrar(u"reg.example", 443, u"third"), Registrar(u"other", 0, nullptr)});
    params.enableBroadcastDiscovery = true;
    params.openListeningPort = false;
    params.listeningPort = 8080;
    params.credentialsProvider = &provider;
    params.absolutePathOfLocalDevices = VXString(T(u"/devices"));
    params.accountName = VXString(T(u"alice"));
    Script().ClearCalls();
    auto core = CreateCore(params);

    const std::vector<std::string> expected = {
        "VXCoreStartupParams.ctor()",
        "VXCoreStartupParams.set_DeviceName(\"my device\")",
        "VXCoreStartupParams.set_DeviceID(\"id-1\")",
        "VXCoreStartupParams.set_DeviceType(3)",
        "VXCoreStartupParams.set_Registrars(len=2)",
        "VXCoreStartupParams.get_Registrars()",
        "RegistrarHost.ctor(\"reg.example\",443,\"third\")",
        "RegistrarHost.ctor(\"other\",0,\"\")",
        "VXCoreStartupParams.set_Services(len=3)",
        "VXCoreStartupParams.get_Services()",
        "VXCoreStartupParams.set_EnableBroadcastDiscovery(true)",
        "VXCoreStartupParams.set_OpenListeningPort(false)",
        "VXCoreStartupParams.set_ListeningPort(8080)",
        "VXCoreStartupParams.set_CredentialsProvider(provider)",
        "VXCoreStartupParams.set_AbsolutePathOfLocalDevices(\"/devices\")",
        "VXCoreStartupParams.set_Accountname(\"alice\")",
        "VXCoreStartupParams.set_PredefinedServices(len=3)",
        "VXCoreStartupParams.get_PredefinedServices()",
        "VXCoreFactory.CreateVXCore(object)",
    };
    EXPECT_EQ(StartupCalls(), expected);

    // The library's own service reaches the core as the very core service it wraps; the host's
    // service and the null entry leave nulls, and every entry keeps its index.
    const auto services = coreParams->get_Services();
    ASSERT_EQ(services.Length(), 3);
    EXPECT_TRUE(services[0].IsNull());
    EXPECT_TRUE(services[1].SameObject(coreService));
    EXPECT_TRUE(services[2].IsNull());

    const auto predefined = coreParams->get_PredefinedServices();
    ASSERT_EQ(predefined.Length(), 3);
    EXPECT_EQ(static_cast<int>(predefined[0]), 0);
    EXPECT_EQ(static_cast<int>(predefined[1]), 4);
    EXPECT_EQ(static_cast<int>(predefined[2]), 5);

    const auto registrars = coreParams->get_Registrars();
    ASSERT_EQ(registrars.Length(), 2);
    EXPECT_EQ(Text(registrars[0]->get_Hostname()), u"reg.example");
    EXPECT_EQ(registrars[0]->get_Port(), 443);
    EXPECT_EQ(Text(registrars[0]->get_Extra()), u"third");
    EXPECT_EQ(Text(registrars[1]->get_Extra()), u"");
}

TEST_F(StartupParamsTest, EmptyStringsBecomeEmptyTextsAndEmptyArraysLeaveTheCoreDefaults) {
    auto core = CreateCore(StartupParams());
    EXPECT_EQ(Text(coreParams->get_DeviceName()), u"");
    EXPECT_EQ(Text(coreParams->get_DeviceID()), u"");
    EXPECT_EQ(Text(coreParams->get_AbsolutePathOfLocalDevices()), u"");
    EXPECT_EQ(Text(coreParams->get_Accountname()), u"");
    for (const char* member : {"set_Registrars", "set_Services", "set_PredefinedServices"}) {
        EXPECT_EQ(Script().CountOf(std::string("VXCoreStartupParams.") + member), 0) << member;
    }
    EXPECT_TRUE(coreParams->get_Registrars().IsNull());
    EXPECT_TRUE(coreParams->get_Services().IsNull());
    EXPECT_TRUE(coreParams->get_PredefinedServices().IsNull());
    // Even without a provider the core gets a wrapper, which answers with a null reference.
    const auto provider = coreParams->get_CredentialsProvider();
    ASSERT_FALSE(provider.IsNull());
    EXPECT_THROW(provider->get_Credentials(), vxrt::NullReferenceException);
}

// Creation can fail at every step: any core member of the conversion or the factory, or any copy
// of a text. Each failure reaches the host as VXException and leaves nothing behind: no reference
// to the host's containers (the kept copy of the record is gone with the object), no disposal of
// the host's services, no buffer (the fixture counts them), and the next creation succeeds.
TEST_F(StartupParamsTest, AFailureAtAnyStepOfCreationKeepsNothingOfTheHostsRecord) {
    struct CountingService : HostService {
        int disposals = 0;
        void VX_STDCALL Dispose() override { ++disposals; }
    } hostService;
    NoProvider provider;
    CountedContainer<IVXService*> services({&hostService, nullptr});
    CountedContainer<ServiceType> predefined({ServiceType::Info, ServiceType::Custom});
    CountedContainer<RegistrarHost> registrars({Registrar(u"reg", 443, u"x")});
    StartupParams params;
    params.deviceName = VXString(T(u"my device"));
    params.deviceID = VXString(T(u"id-1"));
    params.services = VXArray<IVXService*>(&services);
    params.predefinedServices = VXArray<ServiceType>(&predefined);
    params.registrars = VXArray<RegistrarHost>(&registrars);
    params.credentialsProvider = &provider;
    params.absolutePathOfLocalDevices = VXString(T(u"/devices"));
    params.accountName = VXString(T(u"alice"));

    const auto expectNothingKept = [&](const std::string& step) {
        EXPECT_EQ(services.refs, 1) << step;  // the one of the host's record
        EXPECT_EQ(predefined.refs, 1) << step;
        EXPECT_EQ(registrars.refs, 1) << step;
        EXPECT_EQ(hostService.disposals, 0) << step;
    };

    // The core members that a creation calls, each once, in order.
    Script().ClearCalls();
    CreateCore(params).reset();
    std::vector<std::string> steps;
    for (const std::string& call : StartupCalls()) {
        const std::string member = call.substr(0, call.find('('));
        if (std::find(steps.begin(), steps.end(), member) == steps.end()) {
            steps.push_back(member);
        }
    }
    ASSERT_GE(steps.size(), 10u);
    for (const std::string& step : steps) {
        Script().FailWithCoreException(step, 7, u"step failed");
        Testing::ExpectVXException([&] { CreateVXCore(params); }, static_cast<VXErrorCode>(7),
                                   u"step failed");
        expectNothingKept(step);
    }

    int failures = 0;
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 64) << "creation never succeeded";
        Foundation::ModuleAllocator::FailAfter(n);
        IVXCore* core = nullptr;
        try {
            core = CreateVXCore(params);
        } catch (const VXException& e) {
            ++failures;
            EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown);
            expectNothingKept("allocation " + std::to_string(n));
            continue;
        }
        Foundation::ModuleAllocator::FailAfter(-1);
        core->Dispose();
        break;
    }
    EXPECT_GT(failures, 0);
    expectNothingKept("after the last creation");
}

TEST_F(StartupParamsTest, TheCoreObjectKeepsItsOwnCopyOfTheRecord) {
    Owned<IVXCore> core;
    VXArray<ServiceType> shared = HostArray<ServiceType>({ServiceType::FileService});
    {
        StartupParams params;
        params.deviceName = VXString(T(u"before"));
        params.listeningPort = 99;
        params.predefinedServices = shared;
        params.registrars = HostArray<RegistrarHost>({Registrar(u"reg", 1, u"x")});
        core = CreateCore(params);
        params.deviceName = VXString(T(u"after"));  // the host changes its record ...
    }                                               // ... and destroys it
    const StartupParams& kept = core->GetStartupParams();
    EXPECT_EQ(Text(kept.deviceName), u"before");
    EXPECT_EQ(kept.listeningPort, 99);
    ASSERT_EQ(kept.registrars.GetCount(), 1);
    EXPECT_EQ(Text(kept.registrars[0].hostname), u"reg");
    // The containers are shared with the host: a change in place shows in the kept copy.
    shared[0] = ServiceType::Notifier;
    EXPECT_EQ(kept.predefinedServices[0], ServiceType::Notifier);
}

}  // namespace
}  // namespace Vixora
