// The WebDAV client over https://: transfers both ways, the server's certificate pinned on first
// use and a changed one refused before anything is sent, credentials checked inside TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "refcore/http/WebDAVClient.h"
#include "refcore/tls/AtomicFile.h"
#include "refcore/tls/CertificatePins.h"
#include "refcore/tls/DeviceIdentity.h"
#include "tests/tls/EncryptedShare.h"
#include "tests/tls/TempFolder.h"

namespace Vixora::RefCore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Core::ErrorCode;
using Testing::EncryptedShare;
using Testing::TempFolder;

// An upload's bytes, given whole.
class TextBody final : public IDAVBody {
public:
    explicit TextBody(std::string text) : m_text(std::move(text)) {}
    // Copies at most `capacity` bytes from `m_at` and moves `m_at` past them. Once the text is
    // used up it returns 0, which ReadAll takes as the end. For example, a 10-byte text read with
    // capacity 4 returns 4, 4, 2, then 0.
    std::int32_t Read(std::uint8_t* into, std::int32_t capacity) override {
        const auto n =
            std::min<std::size_t>(static_cast<std::size_t>(capacity), m_text.size() - m_at);
        std::copy_n(m_text.data() + m_at, n, into);
        m_at += n;
        return static_cast<std::int32_t>(n);
    }
    // Nothing to release: the text is held by the object itself.
    void Close() override {}

private:
    std::string m_text;
    // Never passes m_text.size(), because each Read adds at most the bytes that remain.
    std::size_t m_at = 0;
};

// Drains a body in 4096-byte chunks until Read returns 0, then closes it. Used on download
// results, whose body must be read before the next request.
std::string ReadAll(IDAVBody& body) {
    std::string text;
    std::uint8_t chunk[4096];
    while (auto n = body.Read(chunk, sizeof chunk)) {
        text.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
    body.Close();
    return text;
}

// An upload that may replace an existing file. The body is a TextBody held through a shared_ptr in
// the request.
DAVRequest Upload(const std::u16string& service, const std::u16string& uri,
                  const std::string& text) {
    DAVRequest r;
    r.operation = DAVOperation::UploadFile;
    r.serviceUrl = service;
    r.uri = uri;
    r.overwrite = true;
    r.body = std::make_shared<TextBody>(text);
    return r;
}

DAVRequest Download(const std::u16string& service, const std::u16string& uri) {
    DAVRequest r;
    r.operation = DAVOperation::DownloadFile;
    r.serviceUrl = service;
    r.uri = uri;
    r.len = -1;  // to the end
    return r;
}

// Converts the client's UTF-16 messages to UTF-8, so gtest can print them and `find` can search
// them for words.
std::string Utf8(const std::u16string& text) {
    return vxrt::String(text).ToUtf8();
}

class EncryptedClientTest : public ::testing::Test {
protected:
    // m_folder is declared first, so the temporary folder exists before the body runs. The device
    // identity lives under "a", and the served tree lives under "share". m_share is an optional so
    // that tests can stop the server and start another one on the same tree.
    EncryptedClientTest() : m_folder("share") {
        m_identity = DeviceIdentity::LoadOrCreate(m_folder.Path() / "a", "device-a");
        m_share.emplace(m_folder.Path() / "share", m_identity, HttpLimits{});
    }
    // Each client answers every credential request with the same fixed value (none by default) and
    // keeps its pins under "pins". Clients from one fixture therefore share what they have pinned.
    WebDAVClient Client(std::optional<WebDAVClient::Credentials> credentials = std::nullopt) {
        return WebDAVClient([credentials] { return credentials; }, 10s, m_folder.Path() / "pins");
    }
    // The path on the server's disk where an uploaded file lands, so a test can check a transfer
    // without using the client.
    fs::path Shared(const std::string& name) const { return m_folder.Path() / "share" / name; }

    TempFolder m_folder;
    std::shared_ptr<const DeviceIdentity> m_identity;
    std::optional<EncryptedShare> m_share;
};

TEST_F(EncryptedClientTest, PutAndGetOverHttpsPinTheServersCertificate) {
    auto client = Client();
    const auto service = m_share->Url("https", "/secret");
    const auto put = client.Send(Upload(service, u"/up.txt", "over tls"));
    ASSERT_TRUE(put.ok) << Utf8(put.message);
    EXPECT_EQ(AtomicFile::Read(Shared("up.txt")), "over tls");
    const auto get = client.Send(Download(service, u"/up.txt"));
    ASSERT_TRUE(get.ok) << Utf8(get.message);
    EXPECT_EQ(ReadAll(*get.body), "over tls");

    CertificatePins pins(m_folder.Path() / "pins" / CertificatePins::kFileName);
    EXPECT_EQ(pins.Pinned("127.0.0.1:" + std::to_string(m_share->Port())),
              m_identity->Fingerprint());
    // The same service over plain HTTP is refused.
    const auto plain = client.Send(Download(m_share->Url("http", "/secret"), u"/up.txt"));
    // The /secret path is expected to answer plain HTTP with AccessDenied.
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.code, ErrorCode::AccessDenied);
}

TEST_F(EncryptedClientTest, AChangedCertificateIsRefusedBeforeAnythingIsSent) {
    auto client = Client();
    const auto port = m_share->Port();
    AtomicFile::Write(Shared("note.txt"), "first");
    const auto first = client.Send(Download(m_share->Url("https", "/open"), u"/note.txt"));
    ASSERT_TRUE(first.ok) << Utf8(first.message);
    EXPECT_EQ(ReadAll(*first.body), "first");
    // Another device (another key) on the same host and port.
    m_share.reset();
    const auto other = DeviceIdentity::LoadOrCreate(m_folder.Path() / "b", "device-b");
    m_share.emplace(m_folder.Path() / "share", other, HttpLimits{}, port);
    const auto put = client.Send(Upload(m_share->Url("https", "/secret"), u"/x.txt", "secret"));
    EXPECT_FALSE(put.ok);
    EXPECT_EQ(put.code, ErrorCode::AuthenticationFailed);
    EXPECT_NE(Utf8(put.message).find("certificate"), std::string::npos) << Utf8(put.message);
    EXPECT_NE(Utf8(put.message).find("changed"), std::string::npos) << Utf8(put.message);
    // No file was written, which shows the upload body never reached the server.
    EXPECT_FALSE(fs::exists(Shared("x.txt")));
    // A client with pins of its own trusts the new certificate on first use.
    TempFolder elsewhere;
    // This client keeps its pins in a separate folder and has no pin for this address yet.
    WebDAVClient fresh([] { return std::nullopt; }, 10s, elsewhere.Path());
    EXPECT_TRUE(fresh.Send(Upload(m_share->Url("https", "/secret"), u"/x.txt", "secret")).ok);
}

// A client that knows which device serves the URL pins the device, not the address: the device
// may come back on another port, while a server with another key is refused even when it
// announces its own certificate under the device's id.
TEST_F(EncryptedClientTest, ANamedDeviceIsPinnedByIdAndHeldToWhatItAnnounces) {
    auto client = Client();
    AtomicFile::Write(Shared("note.txt"), "from a");
    const auto fingerprintA = m_identity->Fingerprint();
    const auto other = DeviceIdentity::LoadOrCreate(m_folder.Path() / "b", "device-b");
    struct Step {
        const char* what;
        std::shared_ptr<const DeviceIdentity> serving;
        std::string announced;
        const char* refusal;  // nullptr: the download works
    };
    // The steps run in order against one client and share its pins. Each step starts a new server
    // without a fixed port. The first step pins device-a, and every later step is judged against
    // that pin.
    const Step steps[] = {
        {"first contact", m_identity, fingerprintA, nullptr},
        {"the device back on another port", m_identity, fingerprintA, nullptr},
        {"a server showing what the device does not announce", other, fingerprintA, "announces"},
        {"a server announcing the device with its own key", other, other->Fingerprint(), "changed"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        m_share.reset();
        m_share.emplace(m_folder.Path() / "share", step.serving, HttpLimits{});
        // The second argument names the device that serves the URL and the fingerprint it is said
        // to announce.
        const auto get = client.Send(Download(m_share->Url("https", "/open"), u"/note.txt"),
                                     {u"device-a", step.announced});
        if (step.refusal == nullptr) {
            ASSERT_TRUE(get.ok) << Utf8(get.message);
            EXPECT_EQ(ReadAll(*get.body), "from a");
        } else {
            EXPECT_FALSE(get.ok);
            EXPECT_EQ(get.code, ErrorCode::AuthenticationFailed);
            // Each refusal must name its reason: "announces" when the certificate differs from the
            // announced fingerprint, and "changed" when the device's pinned key differs.
            EXPECT_NE(Utf8(get.message).find(step.refusal), std::string::npos) << Utf8(get.message);
        }
    }
    CertificatePins pins(m_folder.Path() / "pins" / CertificatePins::kFileName);
    EXPECT_EQ(pins.Pinned(CertificatePins::DeviceKey("device-a")), fingerprintA);
    // An empty value shows that sends naming a device never pinned the address.
    EXPECT_EQ(pins.Pinned("127.0.0.1:" + std::to_string(m_share->Port())), "");
}

TEST_F(EncryptedClientTest, CredentialsAreCheckedInsideTls) {
    struct Case {
        const char16_t* password;
        bool ok;
    };
    // The wrong password runs first, so a.txt is checked for absence before the good password
    // writes it. The expectation at the end covers both cases.
    for (const auto& c : {Case{u"wrong", false}, Case{u"pw", true}}) {
        SCOPED_TRACE(Utf8(c.password));
        auto client = Client(WebDAVClient::Credentials{u"u", c.password});
        const auto put = client.Send(Upload(m_share->Url("https", "/auth"), u"/a.txt", "a"));
        EXPECT_EQ(put.ok, c.ok) << Utf8(put.message);
        if (!c.ok) {
            EXPECT_EQ(put.code, ErrorCode::AuthenticationFailed);
        }
        EXPECT_EQ(fs::exists(Shared("a.txt")), c.ok);
    }
}

}  // namespace
}  // namespace Vixora::RefCore
