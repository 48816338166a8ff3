// The HTTP server's bounds with short limits: slow and silent clients are cut off in time, more
// connections than the limit are answered 503, the server keeps serving the others, and it stops
// while connections arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "refcore/http/HttpServer.h"
#include "tests/support/AbortUnless.h"
#include "tests/webdav/HttpTestClient.h"

namespace Vixora::WebDAVTesting {
namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

// Answers every request with its body's length, reading the body first.
class LengthHandler final : public RefCore::HttpRequestHandler {
public:
    void Handle(RefCore::HttpExchange& exchange) override {
        const std::string body = exchange.ReadBody(1024);
        http::response<http::string_body> r{http::status::ok, 11};
        r.body() = std::to_string(body.size());
        r.prepare_payload();
        exchange.Send(r);
    }
};

RefCore::HttpLimits ShortLimits() {
    RefCore::HttpLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(300);
    limits.ioTimeout = std::chrono::milliseconds(300);
    limits.maxConnections = 2;
    return limits;
}

class HttpServerLimitsTest : public ::testing::Test {
protected:
    LengthHandler m_handler;
    RefCore::HttpServer m_server{"127.0.0.1", 0, ShortLimits(), m_handler};
};

TEST_F(HttpServerLimitsTest, SlowOrSilentClientsAreCutOffInTime) {
    struct Case {
        const char* name;
        std::string sent;  // then nothing more
    };
    const std::vector<Case> cases = {
        {"silent after connecting", ""},
        {"request line without its end", "GET / HTTP/1.1\r\nHost: x\r\n"},
        {"body shorter than announced", "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n1"},
    };
    for (const auto& c : cases) {
        HttpTestClient client(m_server.Port());
        if (!c.sent.empty()) {
            client.SendRaw(c.sent);
        }
        const auto start = Clock::now();
        EXPECT_TRUE(client.ClosedByServer()) << c.name;
        // Closed by the 300 ms deadline, well before the client's own thirty seconds.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
    }
}

TEST_F(HttpServerLimitsTest, ConnectionsBeyondTheLimitAreAnswered503) {
    HttpTestClient first(m_server.Port());
    HttpTestClient second(m_server.Port());
    EXPECT_EQ(first.Request("POST", "/", "", "abc").body(), "3");
    EXPECT_EQ(second.Request("POST", "/", "", "abcd").body(), "4");
    HttpTestClient third(m_server.Port());
    EXPECT_EQ(third.Read().result_int(), 503);
    // The admitted connections keep being served.
    EXPECT_EQ(first.Request("POST", "/", "", "").body(), "0");
}

// A connection accepted while the server stops gets a session that the stop must still end:
// otherwise its worker waits for I/O on an io_context that no longer runs, and the stop waits for
// that worker for ever. Clients connect without pause while servers start and stop.
TEST(HttpServerStop, EndsTheSessionsOfConnectionsThatArriveWhileItStops) {
    LengthHandler handler;
    for (int round = 0; round < 300; ++round) {
        auto server = std::make_unique<RefCore::HttpServer>("127.0.0.1", 0, ShortLimits(), handler);
        const boost::asio::ip::tcp::endpoint at{boost::asio::ip::make_address("127.0.0.1"),
                                                server->Port()};
        std::atomic<bool> done{false};
        std::thread clients([&] {
            boost::asio::io_context io;
            std::vector<boost::asio::ip::tcp::socket> open;
            while (!done.load() && open.size() < 64) {
                boost::asio::ip::tcp::socket socket(io);
                boost::system::error_code ec;
                socket.connect(at, ec);
                if (ec) {
                    break;  // the server has stopped listening
                }
                open.push_back(std::move(socket));
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 10)));
        std::atomic<bool> stopped{false};
        std::thread stopping([&] {
            server.reset();
            stopped = true;
        });
        Testing::AbortUnlessFinished([&] { return stopped.load(); }, "the server did not stop");
        stopping.join();
        done = true;
        clients.join();
    }
}

}  // namespace
}  // namespace Vixora::WebDAVTesting
