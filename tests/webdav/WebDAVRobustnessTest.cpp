// The WebDAV server under bad input and load, with short limits: malformed and oversized
// requests, bodies that do not match their length, hostile XML, slow clients, too many
// connections and clients that vanish. Each gets an answer or a closed connection in time, the
// server serves a normal request after each, an upload that breaks off leaves the old file whole
// with no temporary file beside it, and no descriptor stays open (memory: under AddressSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/webdav/DirectShare.h"
#include "tests/webdav/HttpTestClient.h"

namespace Vixora::WebDAVTesting {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kOld = "the old content";

RefCore::HttpLimits ShortLimits() {
    RefCore::HttpLimits limits;
    limits.headerBytes = 4096;
    limits.drainBytes = 64 * 1024;
    limits.headerTimeout = 400ms;
    limits.ioTimeout = 400ms;
    limits.maxConnections = 4;
    return limits;
}

// For the cases that test no deadline: big bodies go through in time on a loaded machine and
// under the sanitizers too.
RefCore::HttpLimits RoomyLimits() {
    RefCore::HttpLimits limits = ShortLimits();
    limits.headerTimeout = 10s;
    limits.ioTimeout = 10s;
    return limits;
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

std::string Request(const std::string& method, const std::string& target,
                    const std::string& headers, const std::string& body) {
    return method + " " + target +
           " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           headers + "\r\n" + body;
}

class WebDAVRobustnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        m_root = fs::temp_directory_path() /
                 ("vx-robust-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(m_root);
        std::ofstream(m_root / "keep.txt", std::ios::binary) << kOld;
        m_descriptors = OpenDescriptors();
        m_share = std::make_unique<DirectShare>(m_root, ShortLimits());
    }
    void TearDown() override {
        m_share.reset();
        // Every socket, file and stream of the server is closed once it has stopped.
        EXPECT_EQ(OpenDescriptors(), m_descriptors);
        fs::remove_all(m_root);
    }
    int Port() const { return m_share->Port(); }
    // Serves the folder anew with other limits.
    void Serve(const RefCore::HttpLimits& limits) {
        m_share.reset();
        m_share = std::make_unique<DirectShare>(m_root, limits);
    }

    std::string Content(const std::string& name) const {
        std::ifstream in(m_root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Whether a temporary file of an upload is in the folder.
    bool TemporaryFileLeft() const {
        for (const auto& entry : fs::directory_iterator(m_root)) {
            if (entry.path().filename().string().find("-tmp-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The server answers a normal request on a new connection, keep.txt is whole, and no
    // upload left a temporary file. A connection that broke off ends on the server's worker
    // thread a moment later, so a refusal for want of a free connection, or a temporary file,
    // is given a moment to go.
    void ExpectServing(const std::string& context) {
        for (int i = 0;; ++i) {
            Response r;
            try {
                HttpTestClient client(Port());
                r = client.Request("GET", "/dav/keep.txt");
            } catch (const boost::system::system_error&) {
                // Refused and closed before the request was written or answered.
            }
            const bool ok = r.result_int() == 200 && !TemporaryFileLeft();
            if (ok || i == 100) {
                EXPECT_EQ(r.result_int(), 200) << context;
                EXPECT_EQ(r.body(), kOld) << context;
                EXPECT_FALSE(TemporaryFileLeft()) << context;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(Content("keep.txt"), kOld) << context;
    }

    fs::path m_root;
    std::size_t m_descriptors = 0;
    std::unique_ptr<DirectShare> m_share;
};

// Requests that cannot be served: each gets its status on a connection of its own, and then the
// connection closes (the body, if any, may not have been read, so the stream cannot go on).
TEST_F(WebDAVRobustnessTest, MalformedAndOversizedRequestsGetTheirStatusAndAClose) {
    Serve(RoomyLimits());
    const std::string chunkedPut =
        "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string bigXml =
        "<D:propfind xmlns:D=\"DAV:\">" + std::string(1024 * 1024, ' ') + "</D:propfind>";
    struct Case {
        const char* name;
        std::string raw;
        int status;
    };
    const std::vector<Case> cases = {
        {"no version in the request line", "GET /dav/\r\n\r\n", 400},
        {"bytes of another protocol", std::string("\x16\x03\x01\x02\x00\x01\x00\r\n\r\n", 11), 400},
        {"a version that is no number", "GET /dav/ HTTP/x.y\r\nHost: x\r\n\r\n", 400},
        {"a header line without a colon", "GET /dav/ HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"a control character in a value", "GET /dav/ HTTP/1.1\r\nX: a\x01z\r\n\r\n", 400},
        {"Content-Length not a number",
         "PUT /dav/n.txt HTTP/1.1\r\nHost: x\r\nContent-Length: x1\r\n\r\n", 400},
        {"two Content-Length values",
         "PUT /dav/n.txt HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"Content-Length beyond 64 bits",
         "PUT /dav/n.txt HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
        {"Content-Length beside chunked",
         "PUT /dav/n.txt HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n",
         400},
        {"a chunk size that is no number", chunkedPut + "zz\r\nnew\r\n0\r\n\r\n", 400},
        {"a chunk longer than its size", chunkedPut + "2\r\nnew\r\n0\r\n\r\n", 400},
        {"request line over the header limit",
         "GET /dav/" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"headers over the limit",
         [] {
             std::string r = "GET /dav/ HTTP/1.1\r\n";
             for (int i = 0; i < 600; ++i) {
                 r += "X-" + std::to_string(i) + ": v\r\n";
             }
             return r + "\r\n";
         }(),
         431},
        {"XML body over its limit", Request("PROPFIND", "/dav/", "", bigXml), 413},
        {"chunked XML body over its limit",
         "PROPFIND /dav/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n" + bigXml, 413},
    };
    for (const auto& c : cases) {
        HttpTestClient client(Port());
        client.TrySend(c.raw);  // the server may close before it has all
        EXPECT_EQ(client.Read().result_int(), c.status) << c.name;
        EXPECT_TRUE(client.ClosedByServer()) << c.name;
        ExpectServing(c.name);
    }
    EXPECT_FALSE(fs::exists(m_root / "n.txt"));
}

// A body longer than its Content-Length: the rest is the next request (here not one), a body
// shorter: the client that closes gets nothing written, and an unread body is skipped up to the
// limit (the connection stays), beyond it the connection closes after the answer.
TEST_F(WebDAVRobustnessTest, BodiesThatDoNotMatchTheirLength) {
    Serve(RoomyLimits());
    {
        HttpTestClient client(Port());
        client.SendRaw(Request("PUT", "/dav/five.txt", "", "hello") + "and more\r\n\r\n");
        EXPECT_EQ(client.Read().result_int(), 201);
        EXPECT_EQ(client.Read().result_int(), 400);
        EXPECT_TRUE(client.ClosedByServer());
        EXPECT_EQ(Content("five.txt"), "hello");
    }
    ExpectServing("body longer than announced");
    {
        HttpTestClient client(Port());
        client.SendRaw("PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
                       std::string(5000, 'n'));
        client.CloseSending();
        EXPECT_TRUE(client.ClosedByServer());
    }
    ExpectServing("body shorter than announced");
    {
        HttpTestClient client(Port());
        const auto small = client.Request("GET", "/dav/keep.txt", "", std::string(1000, 's'));
        EXPECT_EQ(small.body(), kOld);
        EXPECT_EQ(client.Request("GET", "/dav/keep.txt").body(), kOld);  // still open
        client.SendRaw(Request("GET", "/dav/keep.txt", "", std::string(100 * 1024, 'b')));
        EXPECT_EQ(client.Read().body(), kOld);
        EXPECT_TRUE(client.ClosedByServer());
    }
    ExpectServing("unread bodies");
}

// The bodies of PROPFIND, PROPPATCH and LOCK, each hostile case in each method.
TEST_F(WebDAVRobustnessTest, HostileXmlBodiesAreRefusedOrServedInBounds) {
    Serve(RoomyLimits());
    struct Method {
        const char* name;
        const char* target;
        const char* root;       // the document element's local name
        std::string open;       // what comes before the free slot inside the root
        std::string close;      // and after it
        std::size_t slotDepth;  // depth of an element put in the slot (the root is 1)
        int ok;                 // the answer to an acceptable body
    };
    const std::vector<Method> methods = {
        {"PROPFIND", "/dav/keep.txt", "propfind", "<D:prop>", "</D:prop>", 3, 207},
        {"PROPPATCH", "/dav/keep.txt", "propertyupdate", "<D:set><D:prop>", "</D:prop></D:set>", 4,
         207},
        {"LOCK", "/dav/locked.txt", "lockinfo",
         "<D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype><D:owner>",
         "</D:owner>", 3, 200},
    };
    const auto nest = [](std::size_t levels) {
        std::string open;
        std::string close;
        for (std::size_t i = 0; i < levels; ++i) {
            open += i == 0 ? "<Z:n xmlns:Z=\"urn:z\">" : "<Z:n>";
            close += "</Z:n>";
        }
        return open + close;
    };
    const std::string laughs =
        R"(<!DOCTYPE D:x [<!ENTITY a "aaaaaaaaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">)"
        R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;">)"
        R"(<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;">]>)";
    struct Body {
        const char* name;
        // The whole body for a method, from its root's name, its slot and the slot's depth.
        std::function<std::string(const Method&)> make;
        bool acceptable;
    };
    const auto wrap = [](const Method& m, const std::string& prolog, const std::string& slot) {
        return "<?xml version=\"1.0\"?>" + prolog + "<D:" + m.root + " xmlns:D=\"DAV:\">" + m.open +
               slot + m.close + "</D:" + m.root + ">";
    };
    const std::size_t depthLimit = ShortLimits().xmlDepth;
    const std::vector<Body> bodies = {
        {"entity expansion", [&](const Method& m) { return wrap(m, laughs, "<x>&f;</x>"); }, false},
        {"external entity",
         [&](const Method& m) {
             return wrap(m, R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]>)",
                         "<x>&e;</x>");
         },
         false},
        {"parameter entity",
         [&](const Method& m) {
             return wrap(m, R"(<!DOCTYPE x [<!ENTITY % p SYSTEM "http://127.0.0.1:9/x">%p;]>)", "");
         },
         false},
        {"a DOCTYPE alone", [&](const Method& m) { return wrap(m, "<!DOCTYPE x>", ""); }, false},
        {"nesting at the limit",
         [&](const Method& m) { return wrap(m, "", nest(depthLimit - m.slotDepth + 1)); }, true},
        {"nesting one past the limit",
         [&](const Method& m) { return wrap(m, "", nest(depthLimit - m.slotDepth + 2)); }, false},
        {"nesting to the size limit", [&](const Method& m) { return wrap(m, "", nest(80'000)); },
         false},
        {"an attribute value of 256 KiB",
         [&](const Method& m) {
             return wrap(m, "",
                         "<Z:big xmlns:Z=\"urn:z\" v=\"" + std::string(256 * 1024, 'v') + "\"/>");
         },
         true},
        {"five thousand names",
         [&](const Method& m) {
             std::string names;
             for (int i = 0; i < 5'000; ++i) {
                 names += "<Z:p" + std::to_string(i) + " xmlns:Z=\"urn:z\"/>";
             }
             return wrap(m, "", names);
         },
         true},
        {"not well-formed",
         [&](const Method& m) { return wrap(m, "", "<unclosed>").substr(0, 60); }, false},
        {"an undeclared prefix", [&](const Method& m) { return wrap(m, "", "<Q:x/>"); }, false},
        {"another document element",
         [](const Method&) { return std::string("<D:other xmlns:D=\"DAV:\"/>"); }, false},
    };
    // Shared locks of a file of their own: they do not stand in the way of the PROPPATCHes.
    std::ofstream(m_root / "locked.txt") << "l";
    HttpTestClient client(Port());
    for (const auto& b : bodies) {
        for (const auto& m : methods) {
            const auto r = client.Request(m.name, m.target, "Depth: 0\r\n", b.make(m));
            EXPECT_EQ(r.result_int(), b.acceptable ? m.ok : 400) << m.name << ": " << b.name;
        }
    }
    ExpectServing("hostile XML");
}

// Clients that send too slowly or not at all are cut off by the header deadline or the body's
// rate, while others are served meanwhile.
TEST_F(WebDAVRobustnessTest, SlowClientsAreCutOffWhileOthersAreServed) {
    struct Case {
        const char* name;
        std::string first;    // sent at once
        std::string trickle;  // then a byte every 100 ms, as long as the server takes them
    };
    const std::vector<Case> cases = {
        {"silent after connecting", "", ""},
        {"headers a byte at a time", "",
         "GET /dav/keep.txt HTTP/1.1\r\nX-Long: " + std::string(2000, 'x')},
        {"silent after the headers",
         "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n", ""},
        {"a body a byte at a time",
         "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n",
         std::string(1000, 't')},
        {"a chunked body a byte at a time",
         "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "3e8\r\n" + std::string(1000, 't')},
    };
    for (const auto& c : cases) {
        HttpTestClient slow(Port());
        slow.SendRaw(c.first);
        std::atomic<bool> stop{false};
        std::thread trickler([&] {
            for (char byte : c.trickle) {
                if (stop || !slow.Trickle(byte)) {
                    return;
                }
                std::this_thread::sleep_for(100ms);
            }
        });
        const auto start = Clock::now();
        {
            // Another client is served while the slow one holds its connection.
            HttpTestClient other(Port());
            EXPECT_EQ(other.Request("GET", "/dav/keep.txt").body(), kOld) << c.name;
        }
        // An answer (408) may come first; then the server closes, at its 400 ms deadline or
        // when the body falls behind 1 KiB/s, not at the client's own thirty seconds.
        EXPECT_TRUE(slow.ClosedByServer()) << c.name;
        EXPECT_LT(Clock::now() - start, 5s) << c.name;
        stop = true;
        trickler.join();
        ExpectServing(c.name);
    }
}

// Beyond the connection limit a client is answered 503 (or closed); once connections end, new
// ones are admitted again.
TEST_F(WebDAVRobustnessTest, ConnectionsBeyondTheLimitAreRefusedUntilOthersEnd) {
    std::vector<std::unique_ptr<HttpTestClient>> held;
    for (std::size_t i = 0; i < ShortLimits().maxConnections; ++i) {
        held.push_back(std::make_unique<HttpTestClient>(Port()));
        EXPECT_EQ(held.back()->Request("GET", "/dav/keep.txt").body(), kOld);
    }
    for (int i = 0; i < 3; ++i) {
        HttpTestClient extra(Port());
        extra.TrySend(Request("GET", "/dav/keep.txt", "", ""));
        try {
            EXPECT_EQ(extra.Read().result_int(), 503);
        } catch (const boost::system::system_error&) {
            // Closed before the answer could be read: also a refusal.
        }
        EXPECT_TRUE(extra.ClosedByServer());
    }
    // The admitted ones are still served.
    EXPECT_EQ(held.front()->Request("GET", "/dav/keep.txt").body(), kOld);
    held.clear();
    ExpectServing("after the held connections ended");
}

// Clients that vanish (the connection reset) in the middle of an upload or a download.
TEST_F(WebDAVRobustnessTest, ClientsThatVanishMidTransferLeaveNothingBehind) {
    const std::string big(16 * 1024 * 1024, 'd');
    std::ofstream(m_root / "big.bin", std::ios::binary) << big;
    struct Case {
        const char* name;
        std::string sent;
        std::size_t readBeforeVanishing;  // bytes of the answer read first
    };
    const std::vector<Case> cases = {
        {"mid-upload",
         "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" +
             std::string(300 * 1024, 'u'),
         0},
        {"mid-upload, chunked",
         "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "100000\r\n" +
             std::string(300 * 1024, 'u'),
         0},
        {"mid-upload behind 100 Continue",
         "PUT /dav/keep.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n"
         "Expect: 100-continue\r\n\r\n",
         25},
        {"mid-download", "GET /dav/big.bin HTTP/1.1\r\nHost: x\r\n\r\n", 64 * 1024},
        {"before the answer", "GET /dav/big.bin HTTP/1.1\r\nHost: x\r\n\r\n", 0},
        {"mid-listing", "PROPFIND /dav/ HTTP/1.1\r\nHost: x\r\nDepth: infinity\r\n\r\n", 10},
    };
    for (const auto& c : cases) {
        {
            HttpTestClient client(Port());
            client.SendRaw(c.sent);
            client.Skip(c.readBeforeVanishing);
            if (c.readBeforeVanishing == 0) {
                std::this_thread::sleep_for(50ms);  // the server is inside the request
            }
            client.Abort();
        }
        ExpectServing(c.name);
    }
    EXPECT_EQ(Content("big.bin").size(), big.size());
}

}  // namespace
}  // namespace Vixora::WebDAVTesting
