// A device given a folder for local devices: the TLS identity it keeps there, the fingerprint it
// describes and serves, plain WebDAV beside TLS on one port, and a folder it cannot use.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/DAVServiceFactory.h"
#include "core/VXCoreException.h"
#include "core/VXInfoServiceFactory.h"
#include "refcore/INetworkPeer.h"
#include "refcore/InProcessNetwork.h"
#include "refcore/discovery/DiscoverySettings.h"
#include "refcore/http/HttpClientConnection.h"
#include "refcore/http/RemoteDevice.h"
#include "refcore/lan/LanNetwork.h"
#include "refcore/tls/CertificatePins.h"
#include "refcore/tls/DeviceIdentity.h"
#include "refcore/tls/TlsContext.h"
#include "tests/refcore/CoreTestSupport.h"
#include "tests/refcore/MemoryFileService.h"
#include "tests/tls/TempFolder.h"

namespace Vixora::RefCoreTesting {
namespace {

using namespace std::chrono_literals;
namespace http = boost::beast::http;
using RefCore::DeviceIdentity;
using RefCore::RemoteDevice;
using Testing::TempFolder;

// A device with one file service and an open listening port that the system picks, keeping its
// identity below `devices`; not started.
struct FolderDevice {
    Ends ends;
    vxrt::Ref<MemoryFileService> files = vxrt::New<MemoryFileService>(ends);
    vxrt::Ref<Core::IVXService> service = Core::DAVServiceFactory::CreateDAVService(files);
    std::u16string id;
    vxrt::Ref<Core::IVXCore> core;

    FolderDevice(const std::filesystem::path& devices, std::u16string deviceId = FreshId("tls"),
                 bool broadcast = false)
        : id(std::move(deviceId)) {
        auto params = Params(id, {.broadcast = broadcast});
        params->set_Services(vxrt::Array<vxrt::Ref<Core::IVXService>>{service});
        params->set_OpenListeningPort(true);
        params->set_ListeningPort(0);
        params->set_AbsolutePathOfLocalDevices(vxrt::String::FromUtf8(devices.string()));
        core = Core::VXCoreFactory::CreateVXCore(params);
    }
    ~FolderDevice() {
        try {
            core->Stop();
        } catch (const Core::VXCoreException&) {
        }
    }
    std::string Ascii() const { return vxrt::String(id).ToUtf8(); }
    // The file service's URL, as the started device describes it.
    std::string ServiceUrl() const {
        auto spec = Core::VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(id), core)
                        ->GetDeviceSpecification();
        const auto& services = spec->get_Services();
        for (std::int32_t i = 0; i < services.Length(); ++i) {
            if (services[i]->get_Type() == Core::VXServiceSpec::ServiceType::FileService) {
                return services[i]->get_URL().ToUtf8();
            }
        }
        return {};
    }
    std::uint16_t Port() const {
        const auto url = ServiceUrl();
        return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }
    // The path part of the file service's URL.
    std::string ServicePath() const {
        const auto url = ServiceUrl();
        const auto slash = url.find('/', url.find("//") + 2);
        return slash == std::string::npos ? "/" : url.substr(slash) + "/";
    }
};

// The status of a plain (unencrypted) PROPFIND of `path` on 127.0.0.1:`port`.
unsigned PlainPropfind(std::uint16_t port, const std::string& path) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> request(http::verb::propfind, path, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set("Depth", "1");
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response.result_int();
}

// The fingerprint of the certificate that 127.0.0.1:`port` shows in a TLS handshake.
std::string ServedFingerprint(std::uint16_t port, const std::filesystem::path& pinsFolder) {
    RefCore::CertificatePins pins(pinsFolder / "known-certificates");
    RefCore::HttpClientConnection connection(10s);
    EXPECT_FALSE(connection.Connect("127.0.0.1", port));
    const auto hostPort = "127.0.0.1:" + std::to_string(port);
    EXPECT_FALSE(connection.Secure({hostPort, {}, {}}, &pins));
    return RefCore::TlsContext::PeerFingerprint(connection.Stream().NativeTls());
}

// The identity is made at the first start and kept: the second start describes and serves the
// same certificate, the one in the device's own folder, while plain WebDAV goes on answering.
TEST(DeviceIdentity, ADeviceKeepsItsIdentityInItsFolderServesItAndDescribesIt) {
    TempFolder devices;
    TempFolder pins;
    FolderDevice device(devices.Path());
    std::string kept;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        device.core->Start();
        const auto port = device.Port();
        const auto record = RemoteDevice("127.0.0.1", port, 10s).Describe();
        EXPECT_EQ(record.fingerprint,
                  DeviceIdentity::LoadOrCreate(devices.Path() / device.Ascii(), device.Ascii())
                      ->Fingerprint());
        EXPECT_EQ(record.fingerprint.size(), 64u);
        EXPECT_EQ(ServedFingerprint(port, pins.Path()), record.fingerprint);
        EXPECT_EQ(PlainPropfind(port, device.ServicePath()), 207u);
        if (start == 0) {
            kept = record.fingerprint;
        } else {
            EXPECT_EQ(record.fingerprint, kept);
        }
        device.core->Stop();
    }
}

// A folder that cannot hold the identity, or an id that names no folder of its own below it,
// fails Start with a clear error, and the device stays stopped.
TEST(DeviceIdentity, AFolderThatCannotBeUsedFailsStartAndLeavesTheDeviceStopped) {
    TempFolder devices;
    const auto file = devices.Path() / "plain-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        std::filesystem::path folder;
        std::u16string id;
        Core::ErrorCode code;
        std::string says;
    };
    for (const auto& c :
         {Case{file, FreshId("tls"), Core::ErrorCode::IOError, "plain-file"},
          Case{devices.Path(), u"..", Core::ErrorCode::InvalidArgument, "not a plain file name"}}) {
        SCOPED_TRACE(c.says);
        FolderDevice device(c.folder, c.id);
        try {
            device.core->Start();
            ADD_FAILURE() << "started";
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), c.code);
            EXPECT_NE(e.Message().ToUtf8().find(c.says), std::string::npos) << e.Message().ToUtf8();
        }
        EXPECT_EQ(CodeOf([&] { device.core->GetDeviceList(); }), Core::ErrorCode::NotStarted);
    }
    EXPECT_FALSE(std::filesystem::exists(devices.Path().parent_path() / "tls-key.pem"));
}

// A device's exchanges go over TLS when the client knows the certificate it announced, and only
// to the device that shows it; without one they stay plain.
TEST(DeviceIdentity, ExchangesGoOverTlsToTheCertificateTheDeviceAnnounced) {
    TempFolder devices;
    FolderDevice device(devices.Path());
    device.core->Start();
    const auto port = device.Port();
    const auto announced = RemoteDevice("127.0.0.1", port, 10s).Describe().fingerprint;
    ASSERT_EQ(announced.size(), 64u);
    struct Case {
        const char* what;
        std::string fingerprint;
        std::optional<Core::ErrorCode> failure;
    };
    const Case cases[] = {
        {"the announced certificate", announced, std::nullopt},
        {"another certificate", std::string(64, 'a'), Core::ErrorCode::AuthenticationFailed},
        {"none: plain HTTP", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteDevice remote("127.0.0.1", port, 10s, c.fingerprint);
        if (c.failure) {
            EXPECT_EQ(CodeOf([&] { remote.Ping(); }), *c.failure);
            EXPECT_EQ(CodeOf([&] { remote.SendEvent({u"t", u"p", u"x"}); }), *c.failure);
        } else {
            EXPECT_NO_THROW(remote.Ping());
            EXPECT_EQ(remote.Describe().fingerprint, announced);
        }
    }
}

// Sets an environment variable for a scope, restoring what it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A process that requires encryption serves its devices' files over TLS only: the service says
// so, its URL is https, plain requests are refused; a device with no folder for its key cannot
// start rather than serve in the clear.
TEST(DeviceIdentity, RequiredEncryptionServesFilesOverTlsOnly) {
    ScopedEnvironment required("VX_REQUIRE_ENCRYPTION", "1");
    TempFolder devices;
    FolderDevice device(devices.Path());
    device.core->Start();
    EXPECT_EQ(device.ServiceUrl().rfind("https://", 0), 0u) << device.ServiceUrl();
    EXPECT_TRUE(device.service->get_RequiresEncryption());
    EXPECT_EQ(PlainPropfind(device.Port(), device.ServicePath()), 403u);
    device.core->Stop();

    auto params = Params(FreshId("clear"), {});
    params->set_Services(vxrt::Array<vxrt::Ref<Core::IVXService>>{
        Core::DAVServiceFactory::CreateDAVService(device.files)});
    params->set_OpenListeningPort(true);
    params->set_ListeningPort(0);
    auto clear = Core::VXCoreFactory::CreateVXCore(params);
    try {
        clear->Start();
        ADD_FAILURE() << "started without a key";
        clear->Stop();
    } catch (const Core::VXCoreException& e) {
        EXPECT_EQ(e.get_Code(), Core::ErrorCode::InvalidArgument);
        EXPECT_NE(e.Message().ToUtf8().find("absolutePathOfLocalDevices"), std::string::npos)
            << e.Message().ToUtf8();
    }
    EXPECT_EQ(CodeOf([&] { clear->GetDeviceList(); }), Core::ErrorCode::NotStarted);
}

// A device that only listens: the peer of a network standing for another process.
class Listener final : public RefCore::INetworkPeer {
public:
    void OnDirectoryChanged() override {}
    void OnNotifierEvent(const RefCore::NotifierEvent&) override {}
    RefCore::DeviceRecord Describe() override { return {}; }
    Core::ErrorCode OnRegistrationRequest(const RefCore::RegistrationRequest&) override {
        return Core::ErrorCode::AccessDenied;
    }
    void OnRegistrationEnded(const std::u16string&) override {}
    void OnDeregistered(const std::u16string&) override {}
    RefCore::DAVResponse OnDAVRequest(const RefCore::DAVRequest&) override { return {}; }
    void OnSubscribe(const std::u16string&, const std::u16string&) override {}
    void OnUnsubscribe(const std::u16string&, const std::u16string&) override {}
    void OnChange(const RefCore::ChangeRecord&) override {}
};

// The fingerprint reaches devices of other processes in the announcement: a network of its own
// here (as another process has) hears the device and keeps the fingerprint in its record.
TEST(DeviceIdentity, TheFingerprintIsAnnouncedAndKeptByTheNetworksThatHearIt) {
    TempFolder devices;
    FolderDevice device(devices.Path(), FreshId("tls"), /*broadcast=*/true);
    device.core->Start();
    const auto expected =
        DeviceIdentity::LoadOrCreate(devices.Path() / device.Ascii(), device.Ascii())
            ->Fingerprint();

    RefCore::InProcessNetwork local;
    RefCore::LanNetwork other(local, RefCore::DiscoverySettings::FromEnvironment());
    auto listener = std::make_shared<Listener>();
    RefCore::DeviceRecord own;
    own.id = FreshId("listener");
    own.broadcastDiscovery = true;
    other.Join(own, listener);
    std::string heard;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (heard.empty() && std::chrono::steady_clock::now() < until) {
        for (const auto& record : other.Directory()) {
            if (record.id == device.id) {
                heard = record.fingerprint;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(heard, expected);
    // Its description comes over TLS, from the device that shows the announced certificate.
    if (!heard.empty()) {
        EXPECT_EQ(other.Describe(device.id).fingerprint, expected);
    }
    other.Leave(own.id);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
