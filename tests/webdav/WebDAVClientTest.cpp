// The core's DAV client over HTTP against the core's own WebDAV server on loopback: every
// operation, the failures a server answers, a served host's exact failure carried across, and a
// server that is not there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "hostkit/MemoryIStream.h"
#include "refcore/http/HttpDigest.h"
#include "refcore/http/WebDAVStatus.h"
#include "tests/refcore/BridgeTestSupport.h"
#include "tests/refcore/NativeFileService.h"
#include "tests/webdav/ClientTestSupport.h"
#include "tests/webdav/ServedFolder.h"

namespace Vixora::WebDAVTesting {
namespace {

namespace fs = std::filesystem;
using RefCoreTesting::HostCore;

// pid plus one counter shared by every prefix, e.g. NameOf("c") gives "c-4711-0" and the next call
// "c-4711-1". Folders and device ids of concurrent runs and repeated tests never collide.
std::string NameOf(const std::string& prefix) {
    static int n = 0;
    return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// A started client device (no services of its own) and its client of the service at a URL.
class UrlClient {
public:
    // With params, the core is made from those (so a test can set a credentials provider);
    // otherwise from default params with a fresh "client-c-..." id. The core is started before the
    // DAV client is made on it, and the URL serves as the device name.
    explicit UrlClient(const std::string& url, const StartupParams* params = nullptr)
        : m_core(params ? *params
                        : HostCore::Params(std::u16string(u"client-") +
                                           std::u16string(Vx(NameOf("c")).get()))) {
        m_core->Start();
        m_dav = CreateDACClient(Vx(url).get(), m_core.get(), nullptr);
    }
    // The body runs before members are destroyed, so the DAV client is disposed while m_core is
    // still alive.
    ~UrlClient() { m_dav->Dispose(); }
    // Lets client->Delete(...) reach the DAV client directly.
    IDAVFileService* operator->() const { return m_dav; }
    IVXCore* Core() const { return m_core.get(); }

private:
    HostCore m_core;
    IDAVFileService* m_dav = nullptr;
};

class WebDAVClientTest : public ::testing::Test {
protected:
    // Order matters: the share needs the folder, and the client needs the share's URL.
    void SetUp() override {
        m_root = fs::temp_directory_path() / NameOf("vx-webdav-client");
        fs::create_directories(m_root);
        m_share = std::make_unique<ServedFolder>(m_root, NameOf("dav-client-share"));
        m_client = std::make_unique<UrlClient>(m_share->Url());
    }
    // Reverse of SetUp: client, then share, then the folder.
    void TearDown() override {
        m_client.reset();
        m_share.reset();
        fs::remove_all(m_root);
    }
    std::string Content(const std::string& p) const {
        if (!fs::exists(m_root / p)) {
            return "<none>";
        }
        std::ifstream in(m_root / p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& p, const std::string& text) const {
        std::ofstream(m_root / p, std::ios::binary) << text;
    }
    IDAVFileService* Dav() const { return m_client->operator->(); }

    fs::path m_root;
    std::unique_ptr<ServedFolder> m_share;
    std::unique_ptr<UrlClient> m_client;
};

TEST_F(WebDAVClientTest, FilesGoUpComeDownWholeAndInRanges) {
    const std::string text = "0123456789abcdef";
    Dav()->UploadFile(Vx("/f.txt"), Memory(text));
    EXPECT_EQ(Content("f.txt"), text);
    struct Range {
        long long pos;
        long long len;
        std::string expected;
    };
    // On the 16-byte text: {4,3} is "456"; length -1 reads to the end; {15,10} stops at the end,
    // giving "f"; {0,0} gives nothing; {16,-1} starts at the end and is empty.
    const Range ranges[] = {
        {0, -1, text}, {4, 3, "456"}, {10, -1, "abcdef"}, {15, 10, "f"}, {0, 0, ""}, {16, -1, ""},
    };
    for (const auto& r : ranges) {
        EXPECT_EQ(ReadAll(Dav()->DownloadFile(Vx("/f.txt"), r.pos, r.len)), r.expected)
            << r.pos << "+" << r.len;
    }
    IStream* part = Memory("XY");
    // "XY" at offset 2 replaces "23": "0123..." becomes "01XY...".
    Dav()->UploadPartialFile(Vx("/f.txt"), part, 2, 2);
    part->Release();
    EXPECT_EQ(Content("f.txt"), "01XY456789abcdef");
    // Replaced whole, and a name that needs escaping.
    Dav()->UploadFile(Vx("/f.txt"), Memory("new"));
    EXPECT_EQ(Content("f.txt"), "new");
    // The name holds a space, '#', brackets and '+', which must be escaped in the request URI and
    // turned back into the same file name on the server. The call must raise nothing.
    EXPECT_EQ(FailureOf([&] { Dav()->UploadFile(Vx("/a b#[x]+.txt"), Memory("odd")); }).second,
              "no failure");
    EXPECT_EQ(Content("a b#[x]+.txt"), "odd");
    EXPECT_EQ(ReadAll(Dav()->DownloadFile(Vx("/a b#[x]+.txt"), 0, -1)), "odd");
}

TEST_F(WebDAVClientTest, FoldersAreMadeBrowsedCopiedMovedAndDeleted) {
    Dav()->CreateDir(Vx("/d"));
    Dav()->CreateDir(Vx("/d/e"));
    Dav()->UploadFile(Vx("/d/e/x.txt"), Memory("x"));
    Dav()->UploadFile(Vx("/d/y.txt"), Memory("yy"));

    struct Level {
        int depth;
        std::vector<std::string> uris;  // depth first, in the order given
    };
    // Depth 0 is the folder alone and 1 adds its direct children. -1 and 5 both reach everything,
    // because the tree under /d is only two levels deep.
    const Level levels[] = {
        {0, {"/d"}},
        {1, {"/d", "/d/e", "/d/y.txt"}},
        {-1, {"/d", "/d/e", "/d/e/x.txt", "/d/y.txt"}},
        {5, {"/d", "/d/e", "/d/e/x.txt", "/d/y.txt"}},
    };
    for (const auto& level : levels) {
        IDAVResource* root = Dav()->Browse(Vx("/d"), level.depth);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->IsFolder());
        std::vector<std::string> seen;
        // A std::function, so the lambda can call itself through `walk` for each child.
        std::function<void(IDAVResource*)> walk = [&](IDAVResource* r) {
            seen.push_back(Ascii(r->GetURI()));
            auto children = r->GetChildNodes();
            for (int i = 0; i < children.GetCount(); ++i) {
                walk(children[i]);
            }
        };
        walk(root);
        // Sorted, so the check does not depend on the order in which the server lists children.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, level.uris) << "depth " << level.depth;
        root->Dispose();
    }

    // Copying a folder copies its subtree: c/e/x.txt exists afterwards.
    Dav()->Copy(Vx("/d"), Vx("/c"), false);
    EXPECT_EQ(Content("c/e/x.txt"), "x");
    Dav()->Move(Vx("/c/y.txt"), Vx("/c/z.txt"), false);
    EXPECT_EQ(Content("c/y.txt"), "<none>");
    EXPECT_EQ(Content("c/z.txt"), "yy");
    // With overwrite true, z.txt's "yy" is replaced by x.txt's "x".
    Dav()->Copy(Vx("/d/e/x.txt"), Vx("/c/z.txt"), true);
    EXPECT_EQ(Content("c/z.txt"), "x");
    // Deleting a folder removes it together with its contents.
    Dav()->Delete(Vx("/c"));
    EXPECT_FALSE(fs::exists(m_root / "c"));

    // A file's browse gives its length as a DAV property.
    IDAVResource* file = Dav()->Browse(Vx("/d/y.txt"), 0);
    EXPECT_FALSE(file->IsFolder());
    // y.txt holds "yy", so its ContentLength property must read "2".
    bool length = false;
    auto props = file->GetProperties();
    for (int i = 0; i < props.GetCount(); ++i) {
        if (props[i]->GetType() == DAVPropertyTypes::ContentLength) {
            EXPECT_EQ(Ascii(props[i]->GetValue()), "2");
            length = true;
        }
    }
    EXPECT_TRUE(length);
    file->Dispose();
}

TEST_F(WebDAVClientTest, CustomPropertiesTravelWithTheirNamespaces) {
    Write("p.txt", "p");
    IDAVProperty* rating = CreateDAVCustomProperty(Vx("rating").get(), Vx("urn:lab").get());
    rating->SetValue(Vx("5"));
    IDAVProperty* note = CreateDAVCustomProperty(Vx("note").get(), Vx("urn:other").get());
    // The value is XML with its own namespace; only the text "bold" is checked to survive, not the
    // exact markup.
    note->SetValue(Vx("<b xmlns=\"urn:x\">bold</b>"));
    IDAVProperty* both[] = {rating, note};
    Dav()->SetProperty(Vx("/p.txt"), both, 2);

    auto names = Dav()->GetAdvPropertyNames(Vx("/p.txt"));
    std::map<std::string, std::string> found;
    for (int i = 0; i < names.GetCount(); ++i) {
        found[Ascii(names[i]->GetXmlNamespace()) + " " + Ascii(names[i]->GetName())] =
            Ascii(names[i]->GetValue());
    }
    // Exactly the two custom properties are listed by name.
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found["urn:lab rating"], "5");
    EXPECT_NE(found["urn:other note"].find("bold"), std::string::npos);

    IDAVResource* queried = Dav()->QueryAdvProperties(Vx("/p.txt"), nullptr, 0);
    // A null type list with count 0 asks for every property, live ones included, so there are more
    // than the two custom ones.
    EXPECT_GT(queried->GetProperties().GetCount(), 2);  // every property
    queried->Dispose();
    DAVPropertyTypes length[] = {DAVPropertyTypes::ContentLength};
    // Asking for one type returns only that property: content length "1" for the one-byte "p".
    queried = Dav()->QueryAdvProperties(Vx("/p.txt"), length, 1);
    ASSERT_EQ(queried->GetProperties().GetCount(), 1);
    EXPECT_EQ(Ascii(queried->GetProperties()[0]->GetValue()), "1");
    queried->Dispose();

    IDAVProperty* removed[] = {rating};
    Dav()->DeleteProperty(Vx("/p.txt"), removed, 1);
    // After deleting rating, only note remains.
    EXPECT_EQ(Dav()->GetAdvPropertyNames(Vx("/p.txt")).GetCount(), 1);
    rating->Dispose();
    note->Dispose();
}

TEST_F(WebDAVClientTest, CopyRemoteRelaysToAnotherServiceByUrl) {
    Write("song.mp3", "la la");
    const fs::path otherRoot = fs::temp_directory_path() / NameOf("vx-webdav-other");
    fs::create_directories(otherRoot);
    {
        ServedFolder other(otherRoot, NameOf("dav-client-other"));
        // The client asks its server to send /song.mp3 to the other service, named by its URL, as
        // /copy.mp3.
        Dav()->CopyRemote(Vx("/song.mp3"), Vx("/copy.mp3"), Vx(other.Url()), false);
        std::ifstream in(otherRoot / "copy.mp3", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "la la");
        // A second copy without overwrite finds copy.mp3 already there and fails with
        // AlreadyExists.
        EXPECT_EQ(FailureOf([&] {
                      Dav()->CopyRemote(Vx("/song.mp3"), Vx("/copy.mp3"), Vx(other.Url()), false);
                  }).first,
                  static_cast<int>(VXErrorCode::AlreadyExists));
        // With overwrite true, the same copy succeeds.
        Dav()->CopyRemote(Vx("/song.mp3"), Vx("/copy.mp3"), Vx(other.Url()), true);
    }
    // The folder is removed only after `other` has stopped serving it.
    fs::remove_all(otherRoot);
}

TEST_F(WebDAVClientTest, FailuresOfTheServerArriveAsTheCoresCodes) {
    Write("here.txt", "h");
    fs::create_directories(m_root / "dir");
    struct Case {
        const char* what;
        std::function<void()> call;
        VXErrorCode code;
    };
    // Each case's call must fail with the code shown and a non-empty message. The last case shows
    // that change listeners cannot be registered with a server named by URL.
    const Case cases[] = {
        {"download of nothing", [&] { ReadAll(Dav()->DownloadFile(Vx("/none"), 0, -1)); },
         VXErrorCode::NotFound},
        {"browse of nothing", [&] { Dav()->Browse(Vx("/none"), 0); }, VXErrorCode::NotFound},
        {"delete of nothing", [&] { Dav()->Delete(Vx("/none")); }, VXErrorCode::NotFound},
        {"delete of the root", [&] { Dav()->Delete(Vx("/")); }, VXErrorCode::AccessDenied},
        {"folder where one is", [&] { Dav()->CreateDir(Vx("/dir")); }, VXErrorCode::AlreadyExists},
        {"folder without parent", [&] { Dav()->CreateDir(Vx("/no/dir")); }, VXErrorCode::NotFound},
        {"upload without parent", [&] { UploadOrRelease(Dav(), "/no/f", "x"); },
         VXErrorCode::NotFound},
        {"copy onto a file, no overwrite", [&] { Dav()->Copy(Vx("/here.txt"), Vx("/dir"), false); },
         VXErrorCode::AlreadyExists},
        {"move of nothing", [&] { Dav()->Move(Vx("/none"), Vx("/x"), true); },
         VXErrorCode::NotFound},
        {"changes by URL", [&] { Dav()->RegisterDAVChangeListener(nullptr); },
         VXErrorCode::NotSupported},
    };
    for (const auto& c : cases) {
        // FailureOf gives the failure's code and its message.
        const auto [code, message] = FailureOf(c.call);
        EXPECT_EQ(code, static_cast<int>(c.code)) << c.what << ": " << message;
        EXPECT_FALSE(message.empty()) << c.what;
    }
}

// A host's own file service served over HTTP: its failure reaches the client's host with the
// same code and text.
TEST(WebDAVClientFailures, AServedHostsExactFailureCrossesIntact) {
    // A host's own file service with one entry, "/locked". Deleting it must fail with the host's
    // own code and text.
    RefCoreTesting::NativeFileService files;
    files.Put(u"/locked", "held");
    auto params = HostCore::Params(u"native-" + std::u16string(Vx(NameOf("s")).get()));
    // Port 0 lets a free port be chosen; the URL below tells which one.
    params.openListeningPort = true;
    params.listeningPort = 0;
    params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { CreateDAVService(&files) }, 1));
    HostCore serving(params);
    serving->Start();
    // The URL is read from the device's own description, the same way ServedFolder does it.
    IInfoService* info = CreateInfoServiceClient(params.deviceID, serving.get());
    DeviceSpec spec = info->GetDeviceSpecification();
    info->Dispose();
    std::string url;
    for (int i = 0; i < spec.services.GetCount(); ++i) {
        if (spec.services[i].type == ServiceType::FileService) {
            url = Ascii(spec.services[i].url);
        }
    }
    ASSERT_EQ(url.rfind("http://", 0), 0u) << url;
    UrlClient client(url);
    const auto [code, message] = FailureOf([&] { client->Delete(Vx("/locked")); });
    // The host's InternalError and its exact message reach the client unchanged.
    EXPECT_EQ(code, static_cast<int>(VXErrorCode::InternalError));
    EXPECT_EQ(message, "the file is locked");
}

TEST(WebDAVClientFailures, NoServerAtThePortIsAnUnreachableDevice) {
    // A port that was free a moment ago: nothing listens there now.
    boost::asio::io_context context;
    // Binding to port 0 takes a free port; closing the acceptor frees it again, so nothing listens
    // there.
    boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const int port = probe.local_endpoint().port();
    probe.close();
    UrlClient client("http://127.0.0.1:" + std::to_string(port) + "/dav/");
    const auto [code, message] = FailureOf([&] { client->Browse(Vx("/"), 0); });
    EXPECT_EQ(code, static_cast<int>(VXErrorCode::DeviceUnreachable)) << message;
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << message;
    // 99999 is beyond the 65535 limit of TCP ports, so the URL is rejected as InvalidArgument
    // rather than treated as unreachable.
    UrlClient malformed("http://127.0.0.1:99999/");
    EXPECT_EQ(FailureOf([&] { malformed->Browse(Vx("/"), 0); }).first,
              static_cast<int>(VXErrorCode::InvalidArgument));
}

// A served folder whose device has a credentials provider requires Digest authentication: the
// client's device answers with what its own provider gives.
TEST(WebDAVClientAuth, OnlyTheRightPasswordIsLetIn) {
    const fs::path root = fs::temp_directory_path() / NameOf("vx-webdav-auth");
    fs::create_directories(root);
    std::ofstream(root / "secret.txt") << "s3cret";
    Account serverSide("alice", "wonderland");
    auto* files = HostKit::FolderFileService::Create(root);
    auto params = HostCore::Params(u"auth-" + std::u16string(Vx(NameOf("s")).get()));
    params.openListeningPort = true;
    params.credentialsProvider = &serverSide;
    // Kept in `served`, so the test can ask the service whether it requires authentication.
    IVXService* served = CreateDAVService(files);
    params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { served }, 1));
    {
        HostCore serving(params);
        // RequiresAuth is false before Start and true after it, because the device has a
        // credentials provider.
        EXPECT_FALSE(served->RequiresAuth());
        serving->Start();
        EXPECT_TRUE(served->RequiresAuth());
        IInfoService* info = CreateInfoServiceClient(params.deviceID, serving.get());
        DeviceSpec spec = info->GetDeviceSpecification();
        info->Dispose();
        // services[0] is the device's only service, the served folder.
        const std::string url = Ascii(spec.services[0].url);

        Account right("alice", "wonderland");
        Account wrongPassword("alice", "looking-glass");
        Account wrongUser("bob", "wonderland");
        struct Case {
            const char* what;
            ICredentialsProvider* provider;
            int code;  // -1: no failure
        };
        const Case cases[] = {
            {"right credentials", &right, -1},
            {"wrong password", &wrongPassword, static_cast<int>(VXErrorCode::AuthenticationFailed)},
            {"wrong user", &wrongUser, static_cast<int>(VXErrorCode::AuthenticationFailed)},
            {"no provider", nullptr, static_cast<int>(VXErrorCode::AuthenticationFailed)},
        };
        for (const auto& c : cases) {
            // Each case gets a new client device with that case's provider, or with none.
            auto clientParams =
                HostCore::Params(u"auth-client-" + std::u16string(Vx(NameOf("c")).get()));
            clientParams.credentialsProvider = c.provider;
            UrlClient client(url, &clientParams);
            // All three steps run inside one FailureOf, so the first failure ends the lambda. The
            // right credentials must pass every step, reported as -1.
            const auto [code, message] = FailureOf([&] {
                EXPECT_EQ(ReadAll(client->DownloadFile(Vx("/secret.txt"), 0, -1)), "s3cret");
                // An upload answers the challenge before its body goes.
                client->UploadFile(Vx("/up.txt"), Memory("up"));
                client->Browse(Vx("/"), 1)->Dispose();
            });
            EXPECT_EQ(code, c.code) << c.what << ": " << message;
        }
        // up.txt must hold "up", written by the accepted case.
        std::ifstream in(root / "up.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "up");
    }
    // The file service is disposed only after the serving device's scope has ended.
    files->Dispose();
    fs::remove_all(root);
}

TEST(WebDAVClientAuth, DigestAnswersAreCheckedPartByPart) {
    using RefCore::HttpDigest;
    HttpDigest server("realm");
    // Challenges(false) must give two challenges, and Pick must choose the SHA-256 one.
    const auto challenges = server.Challenges(false);
    ASSERT_EQ(challenges.size(), 2u);
    auto picked = HttpDigest::Pick(challenges);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->algorithm, HttpDigest::Algorithm::SHA256);
    for (const auto& value : challenges) {
        auto c = HttpDigest::ParseChallenge(value);
        ASSERT_TRUE(c) << value;
        const auto answer = HttpDigest::Authorization(*c, "GET", "/a", "u", "p", 1);
        struct Case {
            const char* what;
            std::string method, target, user, password;
            HttpDigest::Verdict verdict;
        };
        // Each case changes one part of what the server checks; only the unchanged answer is
        // accepted.
        const Case cases[] = {
            {"as answered", "GET", "/a", "u", "p", HttpDigest::Verdict::Accepted},
            {"other password", "GET", "/a", "u", "q", HttpDigest::Verdict::Refused},
            {"other user", "GET", "/a", "v", "p", HttpDigest::Verdict::Refused},
            {"other method", "PUT", "/a", "u", "p", HttpDigest::Verdict::Refused},
            {"other target", "GET", "/b", "u", "p", HttpDigest::Verdict::Refused},
        };
        for (const auto& k : cases) {
            EXPECT_EQ(server.Verify(answer, k.method, k.target, k.user, k.password), k.verdict)
                << k.what << " " << value;
        }
        // Another server's nonce (another secret) is not one of ours.
        HttpDigest other("realm");
        EXPECT_EQ(other.Verify(answer, "GET", "/a", "u", "p"), HttpDigest::Verdict::Refused);
    }
    // A nonce past its lifetime is stale, so the client retries without asking its user again.
    HttpDigest quick("realm", std::chrono::seconds(-1));
    auto c = HttpDigest::ParseChallenge(quick.Challenges(false)[1]);
    EXPECT_EQ(
        quick.Verify(HttpDigest::Authorization(*c, "GET", "/", "u", "p", 1), "GET", "/", "u", "p"),
        HttpDigest::Verdict::Stale);
    // The RFC 7616 example's MD5 hash pieces.
    EXPECT_EQ(HttpDigest::Hash(HttpDigest::Algorithm::MD5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    // A Basic challenge, a Digest one without qop, one with SHA-512, and one whose realm quote
    // runs on. ParseChallenge must reject every one.
    const char* notOurs[] = {"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"n\"",
                             "Digest realm=\"x\", nonce=\"n\", qop=\"auth\", algorithm=SHA-512",
                             "Digest realm=\"x, nonce=\"n\", qop=auth"};
    for (const char* value : notOurs) {
        EXPECT_FALSE(HttpDigest::ParseChallenge(value)) << value;
    }
}

// The same status can mean different codes for different operations: 405 is AlreadyExists for
// CreateDir but NotSupported for UploadFile. 418, which is not in the table, falls back to
// Unknown.
TEST(WebDAVClientStatusTable, EveryStatusMeansItsCode) {
    using Core::ErrorCode;
    using RefCore::DAVOperation;
    struct Row {
        unsigned status;
        DAVOperation operation;
        ErrorCode code;
    };
    const Row rows[] = {
        {400, DAVOperation::Browse, ErrorCode::InvalidArgument},
        {401, DAVOperation::Browse, ErrorCode::AuthenticationFailed},
        {403, DAVOperation::Delete, ErrorCode::AccessDenied},
        {404, DAVOperation::DownloadFile, ErrorCode::NotFound},
        {405, DAVOperation::CreateDir, ErrorCode::AlreadyExists},
        {405, DAVOperation::UploadFile, ErrorCode::NotSupported},
        {409, DAVOperation::UploadFile, ErrorCode::NotFound},
        {412, DAVOperation::Copy, ErrorCode::AlreadyExists},
        {412, DAVOperation::Move, ErrorCode::AlreadyExists},
        {415, DAVOperation::CreateDir, ErrorCode::InvalidArgument},
        {416, DAVOperation::DownloadFile, ErrorCode::InvalidArgument},
        {423, DAVOperation::Delete, ErrorCode::AccessDenied},
        {424, DAVOperation::SetProperty, ErrorCode::AccessDenied},
        {500, DAVOperation::Browse, ErrorCode::Unknown},
        {501, DAVOperation::Browse, ErrorCode::NotSupported},
        {502, DAVOperation::Copy, ErrorCode::DeviceUnreachable},
        {503, DAVOperation::Browse, ErrorCode::DeviceUnreachable},
        {504, DAVOperation::Browse, ErrorCode::Timeout},
        {507, DAVOperation::UploadFile, ErrorCode::IOError},
        {418, DAVOperation::Browse, ErrorCode::Unknown},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RefCore::WebDAVStatus::CodeForStatus(row.status, row.operation), row.code)
            << row.status;
    }
}

// An error body made by ErrorBody must parse back to the same code and message, with markup
// characters and non-ASCII bytes intact.
TEST(WebDAVClientStatusTable, ErrorBodiesOfOursAreReadBackAndOthersAreNot) {
    using Core::ErrorCode;
    auto ours = RefCore::WebDAVStatus::ParseErrorBody(
        RefCore::WebDAVStatus::ErrorBody(ErrorCode::InternalError, "boom <&> \xc3\xa9"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->code, ErrorCode::InternalError);
    EXPECT_EQ(ours->message, "boom <&> \xc3\xa9");
    // Bodies not made by ErrorBody: empty, HTML, a DAV error without the core's elements, one with
    // code 99, and one with a DOCTYPE. ParseErrorBody must return nothing for each.
    const char* others[] = {
        "",
        "<html>Not Found</html>",
        "<D:error xmlns:D=\"DAV:\"><D:lock-token-submitted/></D:error>",
        // One document over two lines.
        ("<D:error xmlns:D=\"DAV:\" xmlns:v=\"urn:vixora:core\"><v:code>99</v:code>"
         "<v:message>m</v:message></D:error>"),
        "<!DOCTYPE x [<!ENTITY e \"e\">]><D:error xmlns:D=\"DAV:\"/>",
    };
    for (const char* body : others) {
        EXPECT_FALSE(RefCore::WebDAVStatus::ParseErrorBody(body)) << body;
    }
}

// A server on loopback with one canned answer: it takes one connection, reads the request's
// header, sends each piece of `pieces` with a pause between them (so that the client sees them
// in separate reads) and closes the connection.
class CannedServer {
public:
    // The acceptor is bound at construction, so Url works before anyone connects. m_thread is
    // declared last, so it starts only after the acceptor and port exist.
    explicit CannedServer(std::vector<std::string> pieces)
        : m_acceptor(m_context, {boost::asio::ip::make_address("127.0.0.1"), 0}),
          m_port(m_acceptor.local_endpoint().port()),
          m_thread([this, pieces = std::move(pieces)] { Serve(pieces); }) {}
    ~CannedServer() {
        // If no client ever connected, Serve is still blocked in accept.
        if (!m_accepted) {
            // Nobody came: a connection of our own ends the wait in accept.
            boost::system::error_code ignored;
            boost::asio::ip::tcp::socket wake(m_context);
            // Errors are ignored. Once accepted, this connection lets Serve run to its end, its
            // reads and writes failing quietly into ec, so join can return.
            wake.connect({boost::asio::ip::make_address("127.0.0.1"), m_port}, ignored);
        }
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/dav/"; }

private:
    void Serve(const std::vector<std::string>& pieces) {
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket socket(m_context);
        // Errors go into ec instead of throwing, so the server thread never ends with an
        // exception.
        m_acceptor.accept(socket, ec);
        m_accepted = true;
        boost::asio::streambuf request;
        // Reads only up to the end of the request header; any request body is left unread.
        boost::asio::read_until(socket, request, "\r\n\r\n", ec);
        for (const auto& piece : pieces) {
            boost::asio::write(socket, boost::asio::buffer(piece), ec);
            // The 20 ms pause makes each piece arrive in its own read on the client's side.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // After the last piece the connection ends. In the cut-short cases that happens before the
        // announced length, which the client must report as a failed read.
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }

    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    const std::uint16_t m_port;
    std::atomic<bool> m_accepted{false};
    std::thread m_thread;  // last: starts once the rest is made
};

// A download's body arrives partly with the header and the rest in later reads, of a length
// announced or chunked; every byte comes down in order, and a body cut short before its announced
// length is a failed read, never a short file.
TEST(WebDAVClientDownloads, BodiesArriveWholeOrFailWhenCutShort) {
    // 3 * 1024 * 1024 + 17 = 3,145,745 bytes: larger than the 256 KiB read buffer and not a
    // multiple of it. The mixed byte pattern makes any lost, repeated or reordered piece change
    // the content.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 131) ^ (i >> 13));
    }
    const std::string known =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // A chunk-size line: hex(1 << 20) gives "100000\r\n".
    auto hex = [](std::size_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%zx\r\n", n);
        return std::string(text);
    };
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string expected;
        bool fails;
    };
    // The whole-body cases send 1000 bytes with the header, then 1 MiB, then the rest; the header
    // alone and then the body; or two chunks of 1 MiB and the rest ending in the zero chunk. The
    // failing cases stop after 1000 bytes or after 1 MiB more.
    const Case cases[] = {
        {"known length, some of the body with the header",
         {known + body.substr(0, 1000), body.substr(1000, 1 << 20), body.substr(1000 + (1 << 20))},
         body,
         false},
        {"known length, the header alone first", {known, body}, body, false},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(1 << 20) +
              body.substr(0, 1 << 20) + "\r\n",
          hex(body.size() - (1 << 20)) + body.substr(1 << 20) + "\r\n0\r\n\r\n"},
         body,
         false},
        {"known length, cut short after the header", {known + body.substr(0, 1000)}, "", true},
        {"known length, cut short later",
         {known + body.substr(0, 1000), body.substr(1000, 1 << 20)},
         "",
         true},
    };
    for (const auto& c : cases) {
        CannedServer server(c.pieces);
        UrlClient client(server.Url());
        IStream* stream = client->DownloadFile(Vx("/f.bin"), 0, -1);
        std::string got;
        std::vector<char> chunk(256 * 1024);
        HRESULT hr = S_OK;
        // Reads until a call fails or returns no bytes. hr keeps the last result, so FAILED(hr)
        // tells a failed read from a clean end.
        for (ULONG n = 0; SUCCEEDED(hr = stream->Read(chunk.data(), 256 * 1024, &n)) && n > 0;) {
            got.append(chunk.data(), n);
        }
        stream->Release();
        EXPECT_EQ(FAILED(hr), c.fails) << c.name;
        if (!c.fails) {
            // Compared with == inside EXPECT_TRUE, so a mismatch prints only the size, not
            // megabytes of content.
            EXPECT_TRUE(got == c.expected) << c.name << ": " << got.size() << " bytes";
        } else {
            // A failed download may have delivered some bytes, but never the full body.
            EXPECT_LT(got.size(), body.size()) << c.name;
        }
    }
}

}  // namespace
}  // namespace Vixora::WebDAVTesting
