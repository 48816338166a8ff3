// Registrars, the information service and the notifier end to end: native hosts on the bridge
// and the reference core.
#include <gtest/gtest.h>

#include "core/VXCoreException.h"
#include "core/VXCoreFactory.h"
#include "refcore/NotifierInbox.h"
#include "tests/refcore/BridgeTestSupport.h"
#include "tests/refcore/LineLog.h"

namespace Vixora::RefCoreTesting {
namespace {

using Testing::T;

// Serves as both the credentials and their provider: GetCredentials returns this object, so it has
// to outlive any core it was handed to as credentialsProvider. It keeps the two string pointers as
// they are, so the text they point to has to outlive it too; string literals do.
class HostCredentials final : public ICredentials, public ICredentialsProvider {
public:
    HostCredentials(const char16_t* user, const char16_t* password)
        : m_user(user), m_password(password) {}
    VXString GetUserName() override { return VXString(T(m_user)); }
    VXString GetPassword() override { return VXString(T(m_password)); }
    ICredentials* GetCredentials() override { return this; }

private:
    const char16_t* m_user;
    const char16_t* m_password;
};

// Turns each registration callback into one line the test can compare whole: "on <user>" when the
// member is registered and "off <user>" when it is not. A refusal gives "failed <host>:<port>
// <user> <password>", with the values the member tried.
class HostRegistrationListener final : public IMasterRegistrationStateListener, public LineLog {
public:
    void VX_STDCALL VXRegistrationStateChanged(const VXString& user, bool bOn) override {
        Record((bOn ? "on " : "off ") + Ascii(user));
    }
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host, const VXString& user,
                                         const VXString& password) override {
        Record("failed " + Ascii(host.hostname) + ":" + std::to_string(host.port) + " " +
               Ascii(user) + " " + Ascii(password));
    }
};

TEST(BridgeServices, AHostRegistersWithAnotherHostsRegistrarOrHearsWhyNot) {
    HostCredentials own(u"team", u"secret");
    auto registrarParams = HostCore::Params(FreshNativeId("registrar"), false);
    registrarParams.openListeningPort = true;
    registrarParams.listeningPort = 22100;  // below the ephemeral ports of client connections
    registrarParams.credentialsProvider = &own;
    HostCore registrar(registrarParams);
    // Members here register with a host that has the master role. IsMasterRole confirms the switch
    // took effect before the core starts.
    registrar->EnableMasterRole(true);
    EXPECT_TRUE(registrar->IsMasterRole());
    registrar->Start();

    struct Row {
        const char16_t* password;
        const char* expected;
    };
    // Each row pairs the password a member offers with the one line its listener should log.
    // "secret" matches the registrar's own credentials and gives "on team". "guess" does not, and
    // the failure line repeats the registrar's host and port with the user and password that were
    // tried.
    for (const Row& row :
         {Row{u"secret", "on team"}, Row{u"guess", "failed localhost:22100 team guess"}}) {
        HostCredentials given(u"team", row.password);
        auto params = HostCore::Params(FreshNativeId("member"), false);
        // A registrar list of one entry: the container takes a new[] array of one RegistrarHost
        // and the count 1, and the entry's fields are filled in next.
        params.registrars = VXArray<RegistrarHost>(
            new VXArrayPrimitiveContainer<RegistrarHost>(new RegistrarHost[1], 1));
        params.registrars[0].hostname = VXString(T(u"localhost"));
        params.registrars[0].port = 22100;
        params.credentialsProvider = &given;
        // A fresh member for each row, so every row starts unregistered. Its HostCore destructor
        // stops and disposes it when the iteration ends.
        HostCore member(params);
        HostRegistrationListener listener;
        member->AddMasterRegistrationStateListener(&listener);
        member->Start();
        // The outcome arrives through the listener, not as a return value, so WaitFor(1) waits for
        // its first line.
        member->AddDeviceToMRegistrar();
        EXPECT_EQ(listener.WaitFor(1), std::vector<std::string>{row.expected});
        // 'o' tells "on team" apart from "failed ...". A registered member expects one device in
        // its list, a refused one none.
        EXPECT_EQ(member->GetDeviceList().GetCount(), row.expected[0] == 'o' ? 1 : 0);
        member->Stop();
        // The listener is a local declared after the member, so it is destroyed before the member.
        // Removing it here keeps the member from holding a pointer to a destroyed listener.
        member->RemoveMasterRegistrationStateListener(&listener);
    }
}

TEST(BridgeServices, AHostPingsAndDescribesAnotherHostsDevice) {
    const auto idA = FreshNativeId("described");
    auto params = HostCore::Params(idA);
    // The array owns the service and disposes it with its last copy.
    params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { CreateInfoService() }, 1));
    HostCore coreA(params);
    HostCore coreB(FreshNativeId("asking"));
    VXString id(T(idA.c_str()));
    // The client reaches device A through core B. It is a raw pointer, so it is disposed by hand
    // at the end.
    IInfoService* client = CreateInfoServiceClient(id, coreB.get());
    coreB->Start();
    // B is running but A is not, so Ping answers false rather than throwing.
    EXPECT_FALSE(client->Ping());
    coreA->Start();
    EXPECT_TRUE(client->Ping());
    DeviceSpec spec = client->GetDeviceSpecification();
    EXPECT_EQ(Ascii(spec.id), Ascii(idA));
    ASSERT_GE(spec.services.GetCount(), 1);
    EXPECT_EQ(spec.services[0].type, ServiceType::Info);
    coreA->Stop();
    EXPECT_FALSE(client->Ping());
    // NativeCodeOf gives -1 when nothing is thrown, so this also checks that the call threw at
    // all.
    EXPECT_EQ(NativeCodeOf([&] { client->GetDeviceSpecification(); }),
              static_cast<int>(VXErrorCode::NotFound));
    // Disposed before coreB's HostCore destructor stops and disposes the core this client uses.
    client->Dispose();
}

TEST(BridgeServices, AHostsNotifierEventReachesTheDevicesThatSeeIt) {
    const auto senderId = FreshNativeId("sender");
    HostCore sender(senderId);
    // The receiver is a core of the process's own, read through the reference core's inbox.
    auto receiverParams = vxrt::New<Core::VXCoreStartupParams>();
    receiverParams->set_DeviceID(vxrt::String(FreshNativeId("receiver")));
    receiverParams->set_EnableBroadcastDiscovery(true);
    // The receiver is a Ref, not a HostCore, so nothing stops it automatically; it is stopped at
    // the end by hand.
    auto receiver = Core::VXCoreFactory::CreateVXCore(receiverParams);
    receiver->Start();
    sender->Start();
    IVXNotifier* notifier = sender->GetNotifier();
    ASSERT_NE(notifier, nullptr);
    notifier->SendEvent(VXString(T(u"alarm")), VXString(T(u"kitchen")));
    notifier->Dispose();
    // The inbox is read right after the send with no wait, and exactly one entry is expected.
    const auto received = RefCore::NotifierInbox::Received(receiver);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(Ascii(received[0].senderId), Ascii(senderId));
    EXPECT_EQ(Ascii(received[0].type), "alarm");
    EXPECT_EQ(Ascii(received[0].payload), "kitchen");
    receiver->Stop();
}

// A tool that holds its devices only through the bridge reads a device's inbox by its id.
TEST(BridgeServices, AHostDevicesInboxIsReadByItsId) {
    // The id is kept because the inbox is looked up by id, not by core object.
    const auto receiverId = FreshNativeId("receiver");
    HostCore receiver(receiverId);
    HostCore sender(FreshNativeId("sender"));
    receiver->Start();
    sender->Start();
    IVXNotifier* notifier = sender->GetNotifier();
    notifier->SendEvent(VXString(T(u"door")), VXString(T(u"open")));
    notifier->Dispose();
    const auto received = RefCore::NotifierInbox::Received(receiverId);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(Ascii(received[0].type), "door");
    receiver->Stop();
    // Once the receiver has stopped, looking up its id throws instead of returning an empty list.
    EXPECT_THROW(RefCore::NotifierInbox::Received(receiverId), Core::VXCoreException);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
