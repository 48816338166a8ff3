// Master registrars: whom they accept, what the registering device hears, and who sees whom
// through them.
#include <gtest/gtest.h>

#include <cctype>

#include "core/ICredentialsProvider.h"
#include "core/IVXMasterRegistrationStateListener.h"
#include "platform/HostName.h"
#include "runtime/IDisposable.h"
#include "tests/refcore/CoreTestSupport.h"
#include "tests/refcore/LineLog.h"

namespace Vixora::RefCoreTesting {
namespace {

using Core::ErrorCode;
using Core::VXCoreStartupParams;

// Gives a new credentials object on each request and counts how many the core ended.
class FixedCredentials final : public Core::ICredentials,
                               public Core::ICredentialsProvider,
                               public vxrt::IDisposable {
public:
    FixedCredentials(
        std::u16string user, std::u16string password,
        std::shared_ptr<std::atomic<int>> sharedDisposals = std::make_shared<std::atomic<int>>(0))
        : m_user(std::move(user)), m_password(std::move(password)), disposals(sharedDisposals) {}
    vxrt::String get_UserName() override { return vxrt::String(m_user); }
    vxrt::String get_Password() override { return vxrt::String(m_password); }
    vxrt::Ref<Core::ICredentials> get_Credentials() override {
        if (m_user == u"throws") {
            throw std::runtime_error("provider fault");
        }
        ++given;
        return vxrt::New<FixedCredentials>(m_user, m_password, disposals);
    }
    void Dispose() override { ++*disposals; }

private:
    std::u16string m_user, m_password;

public:
    std::shared_ptr<std::atomic<int>> disposals;  // shared by a provider and what it gives
    std::atomic<int> given{0};
};

// Records "on USER", "off USER" and "failed HOST:PORT USER PASSWORD".
class RegistrationRecorder final : public Core::IVXMasterRegistrationStateListener, public LineLog {
public:
    void VXRegistrationStateChanged(vxrt::String user, bool bOn) override {
        Record((bOn ? "on " : "off ") + user.ToUtf8());
    }
    void VXRegistrationFailed(vxrt::Ref<VXCoreStartupParams::RegistrarHost> host, vxrt::String user,
                              vxrt::String password) override {
        Record("failed " + host->get_Hostname().ToUtf8() + ":" + std::to_string(host->get_Port()) +
               " " + user.ToUtf8() + " " + password.ToUtf8());
    }
};

// Below the system's range of ephemeral ports (32768 and up), so that no client connection of a
// test running beside this one holds a registrar's port.
std::atomic<int> g_port{21000};

// A started registrar in the master role, listening on a port of its own, whose own credentials
// are ("team", "secret"); it takes part in no broadcast discovery.
struct Registrar {
    std::int32_t port = g_port.fetch_add(1);
    std::u16string id = FreshId("registrar");
    vxrt::Ref<Core::IVXCore> core;

    explicit Registrar(bool master = true, bool open = true) {
        auto params = Params(id, {.broadcast = false});
        params->set_OpenListeningPort(open);
        params->set_ListeningPort(port);
        params->set_CredentialsProvider(vxrt::New<FixedCredentials>(u"team", u"secret"));
        core = Core::VXCoreFactory::CreateVXCore(params);
        core->EnableMasterRole(master);
        core->Start();
    }
    ~Registrar() { core->Stop(); }
};

// A device without broadcast discovery that names registrars and answers with given credentials.
vxrt::Ref<Core::IVXCore> Member(const std::u16string& id,
                                std::vector<std::pair<std::u16string, std::int32_t>> registrars,
                                vxrt::Ref<Core::ICredentialsProvider> provider) {
    auto params = Params(id, {.broadcast = false});
    auto hosts = vxrt::Array<vxrt::Ref<VXCoreStartupParams::RegistrarHost>>::New(
        static_cast<std::int32_t>(registrars.size()));
    for (std::int32_t i = 0; i < hosts.Length(); ++i) {
        const auto& [name, port] = registrars[static_cast<std::size_t>(i)];
        hosts[i] = vxrt::New<VXCoreStartupParams::RegistrarHost>(vxrt::String(name), port,
                                                                 vxrt::String(u""));
    }
    params->set_Registrars(hosts);
    params->set_CredentialsProvider(std::move(provider));
    return Core::VXCoreFactory::CreateVXCore(params);
}

std::string Ids(const vxrt::Ref<Core::IVXCore>& core) {
    std::string ids;
    auto list = core->GetDeviceList();
    for (std::int32_t i = 0; i < list.Length(); ++i) {
        // Appended piecewise: prepending to a temporary trips g++ 12's -Wrestrict when optimised.
        if (i > 0) {
            ids += ' ';
        }
        ids += list[i]->get_ID().ToUtf8();
    }
    return ids;
}

struct RegistrationCase {
    const char* name;
    const char16_t* host;
    int portOffset;  // added to the registrar's port
    const char16_t* user;
    const char16_t* password;  // nullptr: no credentials provider
    bool accepted;
};

class Registration : public testing::TestWithParam<RegistrationCase> {};

TEST_P(Registration, ARegistrarAcceptsExactlyItsOwnAccountWithItsPassword) {
    const auto& c = GetParam();
    Registrar registrar;
    const auto id = FreshId("member");
    auto member = Member(id, {{c.host, registrar.port + c.portOffset}},
                         c.password ? vxrt::New<FixedCredentials>(c.user, c.password) : nullptr);
    auto recorder = vxrt::New<RegistrationRecorder>();
    member->AddMasterRegistrationStateListener(recorder);
    member->Start();
    member->AddDeviceToMRegistrar();
    // A missing or failing provider gives no credentials: the failure names empty texts.
    const bool given = c.password != nullptr && std::u16string(c.user) != u"throws";
    const std::string user = given ? Utf8(c.user) : "";
    const std::string password = given ? Utf8(c.password) : "";
    const std::string expected = c.accepted ? "on " + user
                                            : "failed " + Utf8(c.host) + ":" +
                                                  std::to_string(registrar.port + c.portOffset) +
                                                  " " + user + " " + password;
    EXPECT_EQ(recorder->WaitFor(1), std::vector<std::string>{expected});
    // A registered device and its registrar see each other.
    EXPECT_EQ(Ids(member), c.accepted ? Utf8(registrar.id) : "");
    EXPECT_EQ(Ids(registrar.core), c.accepted ? Utf8(id) : "");
    member->Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, Registration,
    testing::Values(
        RegistrationCase{"own_account", u"localhost", 0, u"team", u"secret", true},
        RegistrationCase{"loopback_address", u"127.0.0.1", 0, u"team", u"secret", true},
        RegistrationCase{"wrong_password", u"localhost", 0, u"team", u"guess", false},
        RegistrationCase{"other_account", u"localhost", 0, u"guest", u"secret", false},
        RegistrationCase{"no_provider", u"localhost", 0, u"", nullptr, false},
        RegistrationCase{"failing_provider", u"localhost", 0, u"throws", u"", false},
        RegistrationCase{"no_registrar_on_port", u"localhost", 1000, u"team", u"secret", false},
        RegistrationCase{"other_machine", u"elsewhere.invalid", 0, u"team", u"secret", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Besides localhost and the loopback address, a registrar answers for the name that the system
// gives this machine, in any letter case.
TEST(Registration, ARegistrarAnswersForThisMachinesHostNameInAnyLetterCase) {
    const std::string own = Platform::HostName();
    ASSERT_FALSE(own.empty());
    std::u16string shouted;
    for (const char c : own) {
        shouted.push_back(static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c))));
    }
    Registrar registrar;
    auto member = Member(FreshId("member"), {{shouted, registrar.port}},
                         vxrt::New<FixedCredentials>(u"team", u"secret"));
    auto recorder = vxrt::New<RegistrationRecorder>();
    member->AddMasterRegistrationStateListener(recorder);
    member->Start();
    member->AddDeviceToMRegistrar();
    EXPECT_EQ(recorder->WaitFor(1), std::vector<std::string>{"on team"});
    member->Stop();
}

TEST(Registration, OnlyAStartedMasterWithAnOpenPortIsARegistrar) {
    for (auto [master, open] : {std::pair{false, true}, std::pair{true, false}}) {
        Registrar registrar(master, open);
        auto member = Member(FreshId("member"), {{u"localhost", registrar.port}},
                             vxrt::New<FixedCredentials>(u"team", u"secret"));
        auto recorder = vxrt::New<RegistrationRecorder>();
        member->AddMasterRegistrationStateListener(recorder);
        member->Start();
        member->AddDeviceToMRegistrar();
        ASSERT_EQ(recorder->WaitFor(1).size(), 1u);
        EXPECT_EQ(recorder->WaitFor(1)[0].rfind("failed ", 0), 0u) << master << open;
        member->Stop();
    }
}

TEST(Registration, DevicesOfOneRegistrarSeeEachOtherUntilTheirRegistrationsEnd) {
    Registrar registrar;
    const auto idA = FreshId("member-a");
    const auto idB = FreshId("member-b");
    auto credentials = vxrt::New<FixedCredentials>(u"team", u"secret");
    auto a = Member(idA, {{u"localhost", registrar.port}}, credentials);
    auto b = Member(idB, {{u"localhost", registrar.port}}, credentials);
    auto recorderA = vxrt::New<RegistrationRecorder>();
    auto recorderB = vxrt::New<RegistrationRecorder>();
    a->AddMasterRegistrationStateListener(recorderA);
    b->AddMasterRegistrationStateListener(recorderB);
    a->Start();
    b->Start();
    EXPECT_EQ(Ids(a), "");
    a->AddDeviceToMRegistrar();
    b->AddDeviceToMRegistrar();
    EXPECT_EQ(Ids(a), Utf8(registrar.id) + " " + Utf8(idB));
    // Each credentials object that the devices asked for was ended once read.
    EXPECT_EQ(credentials->given.load(), 2);
    EXPECT_EQ(credentials->disposals->load(), 2);

    // The device ends its own registrations.
    a->RemoveDeviceFromMRegistrar();
    EXPECT_EQ(Ids(b), Utf8(registrar.id));
    EXPECT_EQ(recorderA->WaitFor(2), (std::vector<std::string>{"on team", "off team"}));

    // The registrar removes a device it runs; an id it does not know is refused.
    registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(idB));
    EXPECT_EQ(Ids(b), "");
    EXPECT_EQ(recorderB->WaitFor(2), (std::vector<std::string>{"on team", "off team"}));
    EXPECT_EQ(CodeOf([&] { registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(idB)); }),
              ErrorCode::NotFound);
    b->Stop();
    a->Stop();
}

TEST(Registration, AStoppingRegistrarEndsTheRegistrationsItRan) {
    auto registrar = std::make_unique<Registrar>();
    auto member = Member(FreshId("member"), {{u"localhost", registrar->port}},
                         vxrt::New<FixedCredentials>(u"team", u"secret"));
    auto recorder = vxrt::New<RegistrationRecorder>();
    member->AddMasterRegistrationStateListener(recorder);
    member->Start();
    member->AddDeviceToMRegistrar();
    registrar.reset();
    EXPECT_EQ(recorder->WaitFor(2), (std::vector<std::string>{"on team", "off team"}));
    EXPECT_EQ(Ids(member), "");
    member->Stop();
}

TEST(Registration, RegistrarCallsNeedAStartedCore) {
    auto member = Member(FreshId("member"), {}, nullptr);
    EXPECT_EQ(CodeOf([&] { member->AddDeviceToMRegistrar(); }), ErrorCode::NotStarted);
    EXPECT_EQ(CodeOf([&] { member->RemoveDeviceFromMRegistrar(); }), ErrorCode::NotStarted);
    EXPECT_EQ(CodeOf([&] { member->RemoveDeviceFromMRegistrar(vxrt::String(u"x")); }),
              ErrorCode::NotStarted);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
