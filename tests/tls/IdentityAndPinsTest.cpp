// The device's TLS identity (made once, reloaded, damaged files refused), certificate pins
// (trust on first use, kept across loads) and a handshake between the server and client contexts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "core/VXCoreException.h"
#include "refcore/tls/AtomicFile.h"
#include "refcore/tls/CertificatePins.h"
#include "refcore/tls/DeviceIdentity.h"
#include "refcore/tls/TlsContext.h"
#include "tests/tls/TempFolder.h"

namespace Vixora::RefCore {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using Core::ErrorCode;
using Core::VXCoreException;

using Testing::TempFolder;

// Writes in binary mode so the bytes land exactly as given, which lets the damage cases plant
// cut-off or non-text content. The stream is a temporary, so it is closed and flushed before the
// function returns.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads back through AtomicFile::Read. The damage and pin tests compare these contents before and
// after a refused load to show that the file was left as planted.
std::string ReadText(const fs::path& path) {
    return AtomicFile::Read(path);
}

// Runs `action` and returns the code and message of the VXCoreException it throws.
std::pair<ErrorCode, std::string> Failure(const std::function<void()>& action) {
    // Only VXCoreException is caught. Any other exception escapes and fails the test through
    // gtest, and a normal return is reported below.
    try {
        action();
    } catch (const VXCoreException& e) {
        return {e.get_Code(), e.Message().ToUtf8()};
    }
    // ADD_FAILURE records a non-fatal failure and lets the caller go on. The Unknown code and
    // empty message it returns then make the caller's own checks on code and message fail as well.
    ADD_FAILURE() << "no VXCoreException";
    return {ErrorCode::Unknown, ""};
}

// The first call makes the key and certificate. The second call finds both and must load them
// rather than make new ones, which the equal fingerprint and PEM show.
TEST(DeviceIdentityTest, IsMadeOnceThenReloadedWithTheSameFingerprint) {
    TempFolder folder;
    const auto made = DeviceIdentity::LoadOrCreate(folder.Path(), "device-7");
    const auto keyFile = folder.Path() / DeviceIdentity::kKeyFile;
    const auto certificateFile = folder.Path() / DeviceIdentity::kCertificateFile;
    struct stat keyStat {};
    ASSERT_EQ(::stat(keyFile.c_str(), &keyStat), 0);
    // Only the permission bits are compared: 0600 means that only the owner may read or write the
    // private key.
    EXPECT_EQ(keyStat.st_mode & 0777, 0600u);

    const auto loaded = DeviceIdentity::LoadOrCreate(folder.Path(), "device-7");
    EXPECT_EQ(loaded->Fingerprint(), made->Fingerprint());
    EXPECT_EQ(loaded->CertificatePem(), made->CertificatePem());
    // The certificate file holds, byte for byte, the PEM that the loaded identity reports.
    EXPECT_EQ(ReadText(certificateFile), made->CertificatePem());

    // The fingerprint is the SHA-256 of the DER certificate, and the certificate names the device.
    BIO* in = BIO_new_mem_buf(made->CertificatePem().data(),
                              static_cast<int>(made->CertificatePem().size()));
    // The BIO can be freed at once because the parsed X509 no longer uses it. A null result means
    // parsing failed, and the ASSERT stops the test before X509_digest is reached.
    X509* x = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    ASSERT_NE(x, nullptr);
    // SHA-256 yields 32 bytes. `size` goes in as the buffer size and comes back as the digest
    // length.
    unsigned char digest[32];
    unsigned int size = sizeof digest;
    ASSERT_EQ(X509_digest(x, EVP_sha256(), digest, &size), 1);
    char hex[65];
    // Each byte becomes two lowercase hex digits, so 32 bytes make 64 characters in hex[65].
    // snprintf with size 3 writes two digits and a NUL, and the next step overwrites that NUL. For
    // example, byte 0x0a at i = 5 lands as '0','a' in hex[10..11].
    for (unsigned i = 0; i < 32; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
    EXPECT_EQ(made->Fingerprint(), std::string(hex));
    // Zero-initialised so that `cn` is an empty string if no common name is found, and the
    // comparison then fails on text rather than on stray bytes.
    char cn[64] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn);
    EXPECT_STREQ(cn, "device-7");
    X509_free(x);

    // Another device has another identity.
    TempFolder other;
    // A second folder gets its own newly made identity, whose fingerprint must differ from the
    // first.
    EXPECT_NE(DeviceIdentity::LoadOrCreate(other.Path(), "device-8")->Fingerprint(),
              made->Fingerprint());
}

// Only the certificate is removed. The reload must keep the existing key, shown by the same
// private PEM, and write a fresh certificate beside it instead of replacing the pair.
TEST(DeviceIdentityTest, AKeyWithoutCertificateGetsOneForThatKey) {
    TempFolder folder;
    const auto first = DeviceIdentity::LoadOrCreate(folder.Path(), "d");
    fs::remove(folder.Path() / DeviceIdentity::kCertificateFile);
    const auto again = DeviceIdentity::LoadOrCreate(folder.Path(), "d");
    EXPECT_EQ(again->PrivateKeyPem(), first->PrivateKeyPem());
    EXPECT_TRUE(fs::exists(folder.Path() / DeviceIdentity::kCertificateFile));
}

// Each case starts from a freshly created identity in its own folder and damages one file. The
// next load must then throw, with the file's name and the expected phrase in the message, and must
// leave that file's content as it was.
TEST(DeviceIdentityTest, DamagedFilesAreRefusedAndLeftAsTheyAre) {
    TempFolder foreign;
    // Lives in a separate folder, so its certificate is valid but was made for a key other than
    // the one in each damaged folder.
    const auto foreignIdentity = DeviceIdentity::LoadOrCreate(foreign.Path(), "foreign");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        ErrorCode code;
        const char* file;     // named in the message
        const char* message;  // part of the message
    };
    const Case cases[] = {
        {"key not PEM",
         [](const fs::path& f) { WriteText(f / DeviceIdentity::kKeyFile, "garbage"); },
         ErrorCode::InvalidArgument, DeviceIdentity::kKeyFile, "not an EC private key"},
        {"key truncated",
         [](const fs::path& f) {
             // Halving the PEM keeps its BEGIN line but loses its end. The file still looks like
             // PEM yet cannot be read as a key, and the expected phrase is "damaged" rather than
             // "not an EC private key".
             auto pem = ReadText(f / DeviceIdentity::kKeyFile);
             WriteText(f / DeviceIdentity::kKeyFile, pem.substr(0, pem.size() / 2));
         },
         ErrorCode::InvalidArgument, DeviceIdentity::kKeyFile, "damaged"},
        {"certificate not PEM",
         [](const fs::path& f) { WriteText(f / DeviceIdentity::kCertificateFile, "\x01\x02"); },
         ErrorCode::InvalidArgument, DeviceIdentity::kCertificateFile, "not a PEM certificate"},
        {"certificate of another key",
         [&](const fs::path& f) {
             // Captured by reference. foreignIdentity is declared before `cases` and outlives
             // every call of this lambda.
             WriteText(f / DeviceIdentity::kCertificateFile, foreignIdentity->CertificatePem());
         },
         ErrorCode::InvalidArgument, DeviceIdentity::kCertificateFile, "does not belong"},
        {"certificate without key",
         [](const fs::path& f) { fs::remove(f / DeviceIdentity::kKeyFile); },
         ErrorCode::InvalidArgument, DeviceIdentity::kCertificateFile, "no key"},
        {"key unreadable",
         [](const fs::path& f) {
             // A directory in the key's place makes the key path exist without being a regular
             // file, and this case expects IOError rather than InvalidArgument.
             fs::remove(f / DeviceIdentity::kKeyFile);
             fs::create_directory(f / DeviceIdentity::kKeyFile);
         },
         ErrorCode::IOError, DeviceIdentity::kKeyFile, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The first load creates both files, so each damage step has something to break.
        DeviceIdentity::LoadOrCreate(folder.Path(), "d");
        c.damage(folder.Path());
        std::string before;
        // Only a regular file is snapshotted. When the file was removed or is a directory,
        // `before` stays empty and the unchanged-content check below is skipped.
        if (fs::is_regular_file(folder.Path() / c.file)) {
            before = ReadText(folder.Path() / c.file);
        }
        // The load must throw here rather than make a new identity, which would give the folder a
        // new key and fingerprint.
        auto [code, message] = Failure([&] { DeviceIdentity::LoadOrCreate(folder.Path(), "d"); });
        EXPECT_EQ(code, c.code);
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        if (!before.empty()) {
            EXPECT_EQ(ReadText(folder.Path() / c.file), before);
        }
    }
}

// Two distinct 64-character values, the length of a hex SHA-256 fingerprint as the identity test
// builds it.
const std::string kA(64, 'a');
const std::string kB(64, 'b');

TEST(CertificatePinsTest, AcceptsTheFirstCertificateAndRefusesAChangedOneAcrossLoads) {
    TempFolder folder;
    // The "sub" folder does not exist yet. The directory count at the end shows that it was made
    // and holds only the pins file.
    const auto file = folder.Path() / "sub" / CertificatePins::kFileName;
    {
        // Scoped so this instance is gone before the reload, which must then get its pins from the
        // file alone.
        CertificatePins pins(file);
        // The first Check for an address pins kA and accepts it, and the repeat matches. kB then
        // differs from the pin and is refused without replacing it, as Pinned shows below.
        EXPECT_TRUE(pins.Check("10.0.0.2:8443", kA));
        EXPECT_TRUE(pins.Check("10.0.0.2:8443", kA));
        EXPECT_FALSE(pins.Check("10.0.0.2:8443", kB));
        // Pins are per host and port.
        EXPECT_TRUE(pins.Check("10.0.0.2:9443", kB));
        EXPECT_EQ(pins.Pinned("10.0.0.2:8443"), kA);
        // An address with no pin reads as the empty string, not as an error.
        EXPECT_EQ(pins.Pinned("10.0.0.3:8443"), "");
    }
    CertificatePins reloaded(file);
    // Refusing kB after the reload proves that the kA pin was written to the file.
    EXPECT_FALSE(reloaded.Check("10.0.0.2:8443", kB));
    EXPECT_TRUE(reloaded.Check("10.0.0.2:8443", kA));
    EXPECT_TRUE(reloaded.Check("10.0.0.2:9443", kB));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
}

// A device is pinned by its id wherever it listens; what it announces must be what it shows.
TEST(CertificatePinsTest, VerifyPinsDevicesByIdAndHoldsThemToWhatTheyAnnounce) {
    TempFolder folder;
    const auto file = folder.Path() / CertificatePins::kFileName;
    const std::string idWithSpace = "office printer/2";
    EXPECT_EQ(CertificatePins::DeviceKey(idWithSpace), "vx://office%20printer%2F2");
    struct Case {
        const char* what;
        CertificatePins::Peer peer;
        std::string presented;
        const char* refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {"first contact with a device pins it by id", {"10.0.0.2:8443", "dev", kA}, kA, nullptr},
        {"the device elsewhere, same certificate", {"10.0.0.9:9000", "dev", kA}, kA, nullptr},
        {"the device showing what it does not announce",
         {"10.0.0.2:8443", "dev", kA},
         kB,
         "announces"},
        {"someone announcing the device with its own certificate",
         {"10.0.0.7:8443", "dev", kB},
         kB,
         "changed"},
        {"a device that announces nothing is still held to its pin",
         {"10.0.0.2:8443", "dev", ""},
         kB,
         "changed"},
        {"an id of any text", {"10.0.0.3:1", idWithSpace, ""}, kB, nullptr},
        {"a server by URL alone is pinned by host and port",
         {"10.0.0.2:8443", "", ""},
         kB,
         nullptr},
        {"no certificate at all", {"10.0.0.2:8443", "dev", ""}, "", "no certificate"},
    };
    {
        CertificatePins pins(file);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.refusal == nullptr) {
                // Accepted means that Verify returns without throwing.
                EXPECT_NO_THROW(pins.Verify(c.peer, c.presented));
            } else {
                auto [code, message] = Failure([&] { pins.Verify(c.peer, c.presented); });
                // Every refusal carries AuthenticationFailed whatever its reason. Only the phrase
                // in the message tells the cases apart.
                EXPECT_EQ(code, ErrorCode::AuthenticationFailed);
                EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            }
        }
    }
    // The device keys survive a reload, beside host:port pins.
    CertificatePins reloaded(file);
    // "dev" kept the kA from its first contact despite the later kB attempts. The id-keyed pins
    // and the host:port pin come back from the same file.
    EXPECT_EQ(reloaded.Pinned(CertificatePins::DeviceKey("dev")), kA);
    EXPECT_EQ(reloaded.Pinned(CertificatePins::DeviceKey(idWithSpace)), kB);
    EXPECT_EQ(reloaded.Pinned("10.0.0.2:8443"), kB);
}

TEST(CertificatePinsTest, ADamagedFileIsRefusedNotReplaced) {
    TempFolder folder;
    const auto file = folder.Path() / CertificatePins::kFileName;
    // Each line breaks the key-space-fingerprint form in one way: an extra field, a short
    // fingerprint, a key without a colon, a non-numeric port, an empty device id, a cut-off
    // percent escape, and a raw slash in a device id.
    const std::string damaged[] = {"host:1 " + kA + " extra\n",
                                   "host:1 short\n",
                                   "nocolon " + kA,
                                   "host:x1 " + kA,
                                   "vx:// " + kA,
                                   "vx://a%2 " + kA,
                                   "vx://a/b " + kA};
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        WriteText(file, text);
        // The constructor itself must throw InvalidArgument, naming the offending line.
        auto [code, message] = Failure([&] { CertificatePins pins(file); });
        EXPECT_EQ(code, ErrorCode::InvalidArgument);
        EXPECT_NE(message.find("line 1"), std::string::npos) << message;
        // Compared with what was planted, so a refused load must neither rewrite nor reset the
        // file.
        EXPECT_EQ(ReadText(file), text);
    }
}

TEST(AtomicFileTest, ReplacesWholeWithTheModeAskedForAndFailsCleanly) {
    TempFolder folder;
    const auto file = folder.Path() / "secret";
    AtomicFile::Write(file, "one", AtomicFile::kPrivate);
    // The second write replaces the first rather than appending to it, and must again leave mode
    // 0600.
    AtomicFile::Write(file, "two", AtomicFile::kPrivate);
    EXPECT_EQ(AtomicFile::Read(file), "two");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly one entry in the folder: the two writes leave nothing beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 1);

    // A target whose folder is a file: IOError naming it.
    auto [code, message] = Failure([&] { AtomicFile::Write(file / "below", "x"); });
    // `file` is a regular file, so `file / "below"` has a file as its parent. The write fails with
    // IOError, and the message names the path.
    EXPECT_EQ(code, ErrorCode::IOError);
    EXPECT_NE(message.find("below"), std::string::npos);
    // A missing file reads as NotFound, a different code from the IOError above.
    EXPECT_EQ(Failure([&] { AtomicFile::Read(folder.Path() / "none"); }).first,
              ErrorCode::NotFound);
}

// A TLS server on loopback for one connection, run on its own thread; the handshake's outcome
// is returned by Finish.
class OneHandshakeServer {
public:
    // The acceptor binds port 0 in the initialiser, so the system picks a free port. Port() is
    // usable as soon as the constructor returns, and a client may connect before the thread
    // reaches accept.
    explicit OneHandshakeServer(TlsContext context)
        : m_context(std::move(context)),
          m_acceptor(m_io, {asio::ip::make_address("127.0.0.1"), 0}) {
        // The thread blocks in accept until the test connects, then runs exactly one server
        // handshake.
        m_thread = std::thread([this] {
            asio::ssl::stream<asio::ip::tcp::socket> stream(m_io, m_context.Native());
            m_acceptor.accept(stream.next_layer());
            // The error_code overload records a failure instead of throwing. An exception escaping
            // this thread would end the program.
            stream.handshake(asio::ssl::stream_base::server, m_result);
        });
    }
    std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }
    // Joining first orders the thread's write of m_result before this read.
    boost::system::error_code Finish() {
        m_thread.join();
        return m_result;
    }

private:
    TlsContext m_context;
    asio::io_context m_io;
    // Declared after m_io, which it is built on, so m_io exists first.
    asio::ip::tcp::acceptor m_acceptor;
    boost::system::error_code m_result;
    // Finish must be called before destruction, because destroying a still-joinable std::thread
    // calls std::terminate.
    std::thread m_thread;
};

TEST(TlsContextTest, TheClientSeesTheDevicesFingerprintAndOldProtocolsAreRefused) {
    TempFolder folder;
    const auto identity = DeviceIdentity::LoadOrCreate(folder.Path(), "server");
    {
        // Each block has its own server, so its thread and port end with the block.
        OneHandshakeServer server(TlsContext::ForServer(*identity));
        asio::io_context io;
        auto client = TlsContext::ForClient();
        asio::ssl::stream<asio::ip::tcp::socket> stream(io, client.Native());
        stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        boost::system::error_code ec;
        stream.handshake(asio::ssl::stream_base::client, ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(TlsContext::PeerFingerprint(stream.native_handle()), identity->Fingerprint());
        // The default client context must negotiate at least TLS 1.2 with this server.
        EXPECT_GE(SSL_version(stream.native_handle()), TLS1_2_VERSION);
        stream.next_layer().close();
        // The server thread's handshake succeeded as well, so Finish returns an empty error code.
        EXPECT_FALSE(server.Finish());
    }
    {
        OneHandshakeServer server(TlsContext::ForServer(*identity));
        asio::io_context io;
        asio::ssl::context old(asio::ssl::context::tls_client);
        // Security level 0 and a highest version of TLS 1.1 make a client that can offer only TLS
        // 1.0 or 1.1, so the server's refusal shows on both ends.
        SSL_CTX_set_security_level(old.native_handle(), 0);
        SSL_CTX_set_min_proto_version(old.native_handle(), TLS1_VERSION);
        SSL_CTX_set_max_proto_version(old.native_handle(), TLS1_1_VERSION);
        asio::ssl::stream<asio::ip::tcp::socket> stream(io, old);
        stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        boost::system::error_code ec;
        stream.handshake(asio::ssl::stream_base::client, ec);
        EXPECT_TRUE(ec);
        stream.next_layer().close();
        // Finish returns the server's own outcome, so this checks that the server side failed too,
        // not only the client.
        EXPECT_TRUE(server.Finish());
    }
}

}  // namespace
}  // namespace Vixora::RefCore
