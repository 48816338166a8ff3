// The WebDAV server of a device over a real loopback socket, serving a folder through the host
// kit: methods and their statuses, ranges, locks, and hostile or broken requests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "refcore/http/WebDAVStatus.h"
#include "tests/webdav/HttpTestClient.h"
#include "tests/webdav/ServedFolder.h"

namespace Vixora::WebDAVTesting {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder on disk and a ServedFolder serving it over loopback;
// tests check results both through HTTP and by reading the folder directly.
class WebDAVServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static counter keeps folder names apart between tests in one process, and the
        // process id keeps them apart between processes. n is read for the path and then
        // incremented, so the first test uses folder "-0" while its share is named
        // "webdav-test-1".
        static int n = 0;
        m_root = fs::temp_directory_path() /
                 ("vx-webdav-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(m_root);
        m_share = std::make_unique<ServedFolder>(m_root, "webdav-test-" + std::to_string(n));
    }
    void TearDown() override {
        // The share is released before the folder is removed, so the server no longer serves the
        // tree while it is deleted.
        m_share.reset();
        fs::remove_all(m_root);
    }
    std::string Path(const std::string& p) const { return m_share->Prefix() + p; }
    std::string Content(const std::string& p) const {
        // Reads the file straight from disk, not through the server; a missing file gives an empty
        // string because the failed stream yields an empty range.
        std::ifstream in(m_root / p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& p, const std::string& text) const {
        // Creates or truncates the file directly on disk, with no request to the server.
        std::ofstream(m_root / p, std::ios::binary) << text;
    }

    fs::path m_root;
    std::unique_ptr<ServedFolder> m_share;
};

TEST(WebDAVStatusTable, EveryCoreCodeAnswersItsStatus) {
    using Core::ErrorCode;
    // Pairs each core error code with the HTTP status it must map to; the cast value 77 matches no
    // listed code and must fall back to 500.
    const std::pair<ErrorCode, int> table[] = {
        {ErrorCode::Unknown, 500},
        {ErrorCode::InvalidArgument, 400},
        {ErrorCode::NotFound, 404},
        {ErrorCode::AlreadyExists, 412},
        {ErrorCode::AccessDenied, 403},
        {ErrorCode::DeviceUnreachable, 502},
        {ErrorCode::Timeout, 504},
        {ErrorCode::Cancelled, 503},
        {ErrorCode::IOError, 500},
        {ErrorCode::NotSupported, 501},
        {ErrorCode::NotStarted, 503},
        {ErrorCode::AlreadyStarted, 409},
        {ErrorCode::AuthenticationFailed, 403},
        {ErrorCode::InternalError, 500},
        {static_cast<ErrorCode>(77), 500},
    };
    for (const auto& [code, status] : table) {
        // The streamed code number names the failing row when a status differs.
        EXPECT_EQ(static_cast<int>(RefCore::WebDAVStatus::ForCode(code)), status)
            << static_cast<int>(code);
    }
}

// Steps run in order on one connection; each names the status it must get and, optionally, a
// text the body must contain.
struct Step {
    const char* method;
    const char* path;
    std::string headers;
    std::string body;
    int status;
    // An empty text always matches, because find("") returns 0, so steps without a text check only
    // the status.
    const char* contains = "";
};

TEST_F(WebDAVServerTest, MethodsAnswerAsWebDAVSays) {
    const std::string dest = "Destination: http://127.0.0.1" + Path("");
    // Sets two properties in the urn:z namespace, one with a nested element as its value, so the
    // stored value must keep its structure.
    const std::string prop1 =
        R"(<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:Z="urn:z"><D:set><D:prop>)"
        R"(<Z:colour>blue</Z:colour><Z:shape><Z:round/></Z:shape></D:prop></D:set></D:propertyupdate>)";
    // Mixes a settable property with the DAV: getetag; the expected 424 and the later PROPFIND
    // that still finds "blue" show that the whole patch fails together.
    const std::string protectedPatch =
        R"(<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:Z="urn:z"><D:set><D:prop>)"
        R"(<Z:colour>red</Z:colour><D:getetag>x</D:getetag></D:prop></D:set></D:propertyupdate>)";
    // Asks for one property that exists and one that does not; the same request is checked once
    // for the found value and once for the 404 of the missing one.
    const std::string askColour =
        R"(<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><colour xmlns="urn:z"/>)"
        R"(<D:missing/></D:prop></D:propfind>)";
    // Steps depend on the ones before: a second MKCOL on an existing collection gets 405, and one
    // under a missing parent gets 409. Overwrite: F onto an existing target gets 412. A Depth 0
    // COPY of a collection creates it without its members, which is why the later GET of
    // /copy/a.txt is 404. Moving a collection into itself gets 403, a Destination on another host
    // gets 502, and an unknown method gets 405.
    const std::vector<Step> steps = {
        {"OPTIONS", "/", "", "", 200},
        {"MKCOL", "/docs", "", "", 201},
        {"MKCOL", "/docs", "", "", 405},
        {"MKCOL", "/no/such", "", "", 409},
        {"PUT", "/docs/a.txt", "", "hello world", 201},
        {"PUT", "/docs/a.txt", "", "hello there", 204},
        {"PUT", "/missing/a.txt", "", "x", 409},
        {"GET", "/docs/a.txt", "", "", 200, "hello there"},
        {"HEAD", "/docs/a.txt", "", "", 200},
        {"GET", "/docs", "", "", 200, "/services/dav/0/docs/a.txt\">a.txt</a>"},
        {"GET", "/docs/nothing", "", "", 404, "<vx:code>2</vx:code>"},
        {"PROPFIND", "/docs/", "Depth: 1\r\n", "", 207, "/docs/a.txt</D:href>"},
        {"PROPFIND", "/", "Depth: infinity\r\n", "", 207, "/docs/a.txt</D:href>"},
        {"PROPFIND", "/docs/a.txt", "Depth: 0\r\n",
         R"(<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:propname/></D:propfind>)", 207,
         "<D:getcontentlength"},
        {"PROPFIND", "/docs/a.txt", "Depth: 0\r\n", "<not-xml", 400},
        {"PROPPATCH", "/docs/a.txt", "", prop1, 207, "200 OK"},
        {"PROPFIND", "/docs/a.txt", "Depth: 0\r\n", askColour, 207, ">blue<"},
        {"PROPFIND", "/docs/a.txt", "Depth: 0\r\n", askColour, 207, "404 Not Found"},
        {"PROPPATCH", "/docs/a.txt", "", protectedPatch, 207, "424 Failed Dependency"},
        {"PROPFIND", "/docs/a.txt", "Depth: 0\r\n", askColour, 207, ">blue<"},
        {"COPY", "/docs/a.txt", dest + "/docs/b.txt\r\n", "", 201},
        {"COPY", "/docs/a.txt", dest + "/docs/b.txt\r\nOverwrite: F\r\n", "", 412},
        {"COPY", "/docs/a.txt", dest + "/docs/b.txt\r\n", "", 204},
        {"MOVE", "/docs/b.txt", dest + "/c.txt\r\n", "", 201},
        {"GET", "/c.txt", "", "", 200, "hello there"},
        {"COPY", "/docs", dest + "/copy\r\nDepth: 0\r\n", "", 201},
        {"GET", "/copy/a.txt", "", "", 404},
        {"COPY", "/docs", dest + "/copy\r\n", "", 204},
        {"GET", "/copy/a.txt", "", "", 200, "hello there"},
        {"MOVE", "/docs", dest + "/docs/inside\r\n", "", 403},
        {"MOVE", "/docs", "Destination: http://elsewhere/other/place\r\n", "", 502},
        {"DELETE", "/copy", "", "", 204},
        {"DELETE", "/copy", "", "", 404},
        {"BREW", "/c.txt", "", "", 405},
    };
    // One client, so every step runs on the same connection in order.
    HttpTestClient client(m_share->Port());
    for (const auto& s : steps) {
        const auto r = client.Request(s.method, Path(s.path), s.headers, s.body);
        EXPECT_EQ(r.result_int(), s.status) << s.method << " " << s.path << "\n" << r.body();
        EXPECT_NE(r.body().find(s.contains), std::string::npos) << s.method << " " << s.path << "\n"
                                                                << r.body();
    }
    // Confirms on disk that the MOVE left the copied content at c.txt.
    EXPECT_EQ(Content("c.txt"), "hello there");
}

TEST_F(WebDAVServerTest, ConditionalAndRangedReads) {
    Write("f.bin", "0123456789");
    HttpTestClient client(m_share->Port());
    // The etag is taken once, before any change, and feeds the conditional cases and the final
    // PUT.
    const std::string etag(client.Request("HEAD", Path("/f.bin"))[boost::beast::http::field::etag]);
    ASSERT_FALSE(etag.empty());
    struct Case {
        std::string headers;
        int status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<Case> cases = {
        {"Range: bytes=2-4\r\n", 206, "234", "bytes 2-4/10"},
        {"Range: bytes=7-\r\n", 206, "789", "bytes 7-9/10"},
        {"Range: bytes=-2\r\n", 206, "89", "bytes 8-9/10"},
        {"Range: bytes=5-100\r\n", 206, "56789", "bytes 5-9/10"},
        {"Range: bytes=10-12\r\n", 416, "", "bytes */10"},
        {"If-None-Match: " + etag + "\r\n", 304, "", ""},
        {"If-Match: \"other\"\r\n", 412, "", ""},
        {"If-Match: " + etag + "\r\nRange: bytes=0-0\r\n", 206, "0", "bytes 0-0/10"},
        {"If-Range: \"other\"\r\nRange: bytes=0-0\r\n", 200, "0123456789", ""},
    };
    for (const auto& c : cases) {
        const auto r = client.Request("GET", Path("/f.bin"), c.headers);
        EXPECT_EQ(r.result_int(), c.status) << c.headers;
        // The body of a 412 is not checked.
        if (c.status != 412) {
            EXPECT_EQ(r.body(), c.body) << c.headers;
        }
        // An empty expected value means no Content-Range header, since a missing field reads as
        // empty.
        EXPECT_EQ(std::string(r[boost::beast::http::field::content_range]), c.contentRange)
            << c.headers;
    }
    // A partial upload writes its range into the file.
    EXPECT_EQ(client.Request("PUT", Path("/f.bin"), "Content-Range: bytes 2-4/10\r\n", "abc")
                  .result_int(),
              204);
    // Bytes 2-4 of "0123456789" are replaced by "abc"; the rest stays.
    EXPECT_EQ(Content("f.bin"), "01abc56789");
    // The etag from before the partial upload no longer matches, so this PUT gets 412 and writes
    // nothing.
    EXPECT_EQ(
        client.Request("PUT", Path("/f.bin"), "If-Match: " + etag + "\r\n", "new").result_int(),
        412);
}

TEST_F(WebDAVServerTest, LocksGuardChangesUntilReleased) {
    Write("l.txt", "locked");
    const std::string lockBody = [](const char* scope) {
        return std::string(R"(<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:)") +
               scope +
               R"(/></D:lockscope><D:locktype><D:write/></D:locktype><D:owner>me</D:owner>)"
               R"(</D:lockinfo>)";
    }("exclusive");
    HttpTestClient client(m_share->Port());
    auto locked = client.Request("LOCK", Path("/l.txt"), "Timeout: Second-60\r\n", lockBody);
    ASSERT_EQ(locked.result_int(), 200) << locked.body();
    std::string token(locked[boost::beast::http::field::lock_token]);
    // The token is used verbatim inside the If and Lock-Token headers below, so it must hold more
    // than two characters.
    ASSERT_GT(token.size(), 2u);
    EXPECT_NE(locked.body().find("Second-60"), std::string::npos);
    const std::string ifToken = "If: (" + token + ")\r\n";
    struct Case {
        const char* method;
        std::string path;
        std::string headers;
        int status;
    };
    // Each case sends "body" as its body. A wrong token in If is a failed precondition (412).
    // "Not" a wrong token makes the condition true but submits no token, so the lock still refuses
    // (423). After UNLOCK with the right token, a plain PUT succeeds.
    const std::vector<Case> cases = {
        {"PUT", "/l.txt", "", 423},
        {"LOCK", "/l.txt", "", 400},  // a refresh without its token
        {"PUT", "/l.txt", "If: (<opaquelocktoken:wrong>)\r\n", 412},
        {"PUT", "/l.txt", "If: (Not <opaquelocktoken:wrong>)\r\n", 423},
        {"PUT", "/l.txt", ifToken, 204},
        {"DELETE", "/l.txt", "", 423},
        {"MOVE", "/l.txt", "Destination: " + Path("/m.txt") + "\r\n", 423},
        {"UNLOCK", "/l.txt", "Lock-Token: <opaquelocktoken:wrong>\r\n", 409},
        {"UNLOCK", "/l.txt", "Lock-Token: " + token + "\r\n", 204},
        {"PUT", "/l.txt", "", 204},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client.Request(c.method, Path(c.path), c.headers, "body").result_int(), c.status)
            << c.method << " " << c.headers;
    }
    // Shared locks stand beside each other; an exclusive one does not stand beside them.
    std::string shared = lockBody;
    // 9 is the length of "exclusive".
    shared.replace(shared.find("exclusive"), 9, "shared");
    EXPECT_EQ(client.Request("LOCK", Path("/l.txt"), "", shared).result_int(), 200);
    EXPECT_EQ(client.Request("LOCK", Path("/l.txt"), "", shared).result_int(), 200);
    // An exclusive lock conflicts with the two shared locks still held, which are never released
    // in this test.
    EXPECT_EQ(client.Request("LOCK", Path("/l.txt"), "", lockBody).result_int(), 423);
    // Locking an unmapped URL makes an empty file there.
    EXPECT_EQ(client.Request("LOCK", Path("/new.txt"), "", lockBody).result_int(), 201);
    EXPECT_TRUE(fs::exists(m_root / "new.txt"));
}

TEST_F(WebDAVServerTest, BrokenAndHostileRequestsGetAClearAnswer) {
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)"
        R"(<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
        R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>)"
        R"(<D:propfind xmlns:D="DAV:"><D:prop><x>&lol3;</x></D:prop></D:propfind>)";
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE p [<!ENTITY e SYSTEM "file:///etc/passwd">]>)"
        R"(<D:propfind xmlns:D="DAV:"><D:prop><x>&e;</x></D:prop></D:propfind>)";
    // Builds a raw PROPFIND whose Content-Length matches the body exactly, so each case tests only
    // the XML.
    auto request = [&](const std::string& body) {
        return "PROPFIND " + Path("/") +
               " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    struct Case {
        const char* name;
        std::string raw;
        int status;
    };
    // 40000 header bytes must give 431; an XML body over 2 MiB gives 413; "%zz" is an invalid
    // percent escape (400); a path outside the share's prefix gives 404.
    const std::vector<Case> cases = {
        {"malformed request line", "GET\r\n\r\n", 400},
        {"header too large", "GET / HTTP/1.1\r\nX: " + std::string(40000, 'a') + "\r\n\r\n", 431},
        {"entity expansion", request(laughs), 400},
        {"external entity", request(external), 400},
        {"XML body too large",
         request("<D:propfind xmlns:D=\"DAV:\">" + std::string(2 * 1024 * 1024, ' ') +
                 "</D:propfind>"),
         413},
        {"bad escape", "GET " + Path("/%zz") + " HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"outside the share", "GET /elsewhere HTTP/1.1\r\nHost: x\r\n\r\n", 404},
    };
    for (const auto& c : cases) {
        // Each case opens a new connection, because the server may close one after an error.
        HttpTestClient client(m_share->Port());
        try {
            client.SendRaw(c.raw);
        } catch (const boost::system::system_error&) {
            // The server may close before all is sent; the answer still counts.
        }
        // The response is read even when sending failed part way.
        EXPECT_EQ(client.Read().result_int(), c.status) << c.name;
    }
    // The server still serves after all of them.
    HttpTestClient client(m_share->Port());
    EXPECT_EQ(client.Request("OPTIONS", Path("/")).result_int(), 200);
}

TEST_F(WebDAVServerTest, UploadCutShortLeavesTheOldFileWhole) {
    Write("keep.txt", "the old content");
    {
        HttpTestClient client(m_share->Port());
        // Announces 100000 bytes but sends 5000 and then closes sending, so the body ends short.
        client.SendRaw("PUT " + Path("/keep.txt") +
                       " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
                       std::string(5000, 'n'));
        client.CloseSending();
        // The server answers 400 or just closes; either way the connection ends.
        EXPECT_TRUE(client.ClosedByServer());
    }
    // The upload ends on the server's worker; the next request sees its outcome.
    HttpTestClient client(m_share->Port());
    // Polls up to 50 times, 20 ms apart (about one second), until a GET returns the old content;
    // the disk check follows either way.
    for (int i = 0; i < 50 && client.Request("GET", Path("/keep.txt")).body() != "the old content";
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Content("keep.txt"), "the old content");
    // Only keep.txt or a name starting with ".vx" may remain; rfind(".vx", 0) == 0 tests for that
    // prefix.
    for (const auto& entry : fs::directory_iterator(m_root)) {
        EXPECT_TRUE(entry.path().filename() == "keep.txt" ||
                    entry.path().filename().string().rfind(".vx", 0) == 0)
            << entry.path();
    }
}

TEST_F(WebDAVServerTest, LargeBodiesStreamBothWays) {
    // 5 MiB plus 17 bytes, filled from a generator with a fixed seed so a failure repeats; the
    // size is not a multiple of a power of two.
    std::string big(5 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (auto& c : big) {
        c = static_cast<char>(random());
    }
    HttpTestClient client(m_share->Port());
    // With "Expect: 100-continue" the client waits for the server's interim answer before sending
    // the body.
    EXPECT_EQ(client.Request("PUT", Path("/big.bin"), "Expect: 100-continue\r\n", big).result_int(),
              201);
    EXPECT_EQ(Content("big.bin"), big);
    const auto r = client.Request("GET", Path("/big.bin"));
    EXPECT_EQ(r.result_int(), 200);
    // EXPECT_TRUE with == keeps a failure from printing the 5 MiB values.
    EXPECT_TRUE(r.body() == big);
}

TEST_F(WebDAVServerTest, DevicesOfTheProcessStillReachTheServiceInProcess) {
    Write("seen.txt", "x");
    StartupParams params;
    // The peer gets its own device id, derived from the share's, so it does not collide with the
    // serving device.
    params.deviceID = Vx(m_share->Id() + "-peer");
    params.enableBroadcastDiscovery = true;
    IVXCore* peer = CreateVXCore(params);
    peer->Start();
    // The partition names the service by its URL, which is now its http:// one.
    IDAVFileService* dav = CreateDACClient(Vx(m_share->Id()).get(), peer, Vx(m_share->Url()).get());
    IDAVResource* file = dav->Browse(Vx("/seen.txt"), 0);
    EXPECT_EQ(Ascii(file->GetURI()), "/seen.txt");
    // Released in reverse order of creation: resource, client, then the peer is stopped before it
    // is disposed.
    file->Dispose();
    dav->Dispose();
    peer->Stop();
    peer->Dispose();
}

TEST_F(WebDAVServerTest, APortInUseFailsStartWithIOError) {
    HostKit::FolderFileService* files = HostKit::FolderFileService::Create(m_root);
    StartupParams params;
    params.deviceID = Vx(m_share->Id() + "-second");
    params.openListeningPort = true;
    // Listens on the port the share already holds, so Start must fail.
    params.listeningPort = m_share->Port();
    params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { CreateDAVService(files) }, 1));
    IVXCore* second = CreateVXCore(params);
    try {
        second->Start();
        // Reached only if Start returned, which counts as a failure.
        ADD_FAILURE() << "a second server started on a port in use";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::IOError);
    }
    // The core is disposed before the folder service it serves.
    second->Dispose();
    files->Dispose();
}

}  // namespace
}  // namespace Vixora::WebDAVTesting
