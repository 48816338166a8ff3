// One port serving plain HTTP and TLS: services that require encryption refuse plain requests,
// Basic authentication counts only inside TLS, and a handshake that stalls or is not served ends
// the connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "refcore/tls/DeviceIdentity.h"
#include "refcore/tls/TlsContext.h"
#include "tests/tls/EncryptedShare.h"
#include "tests/tls/TempFolder.h"

namespace Vixora::RefCore {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;
using Response = http::response<http::string_body>;

using Testing::EncryptedShare;

// A blocking connection whose reads and writes give up after ten seconds (socket timeouts), so
// a server that never answers fails the test instead of hanging it.
class Connection {
public:
    Connection(std::uint16_t port, bool tls) : m_tls(asio::ssl::context::tls_client) {
        m_socket.connect({asio::ip::make_address("127.0.0.1"), port});
        timeval limit{10, 0};
        ::setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (tls) {
            m_stream.emplace(m_socket, m_tls);
            m_stream->handshake(asio::ssl::stream_base::client);
        }
    }
    SSL* Native() { return m_stream->native_handle(); }
    asio::ip::tcp::socket& Socket() { return m_socket; }

    Response Get(const std::string& target, const std::string& authorization = "") {
        http::request<http::string_body> request{http::verb::get, target, 11};
        request.set(http::field::host, "127.0.0.1");
        if (!authorization.empty()) {
            request.set(http::field::authorization, authorization);
        }
        Response response;
        beast::flat_buffer buffer;
        if (m_stream) {
            http::write(*m_stream, request);
            http::read(*m_stream, buffer, response);
        } else {
            http::write(m_socket, request);
            http::read(m_socket, buffer, response);
        }
        return response;
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket{m_io};
    asio::ssl::context m_tls;
    std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> m_stream;
};

// What the server sends after `bytes` until it closes the connection.
std::string AnswerTo(std::uint16_t port, const std::string& bytes) {
    Connection c(port, false);
    asio::write(c.Socket(), asio::buffer(bytes));
    std::string answer;
    char chunk[512];
    boost::system::error_code ec;
    while (!ec) {
        answer.append(chunk, c.Socket().read_some(asio::buffer(chunk), ec));
    }
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    return answer;
}

class EncryptedServerTest : public ::testing::Test {
protected:
    EncryptedServerTest() {
        std::ofstream(m_folder.Path() / "share" / "note.txt") << "hello";
        m_identity = DeviceIdentity::LoadOrCreate(m_folder.Path() / "identity", "device-1");
        HttpLimits limits;
        limits.headerTimeout = 500ms;
        m_share.emplace(m_folder.Path() / "share", m_identity, limits);
    }
    std::uint16_t Port() const { return m_share->Port(); }

    Testing::TempFolder m_folder{"share"};
    std::shared_ptr<const DeviceIdentity> m_identity;
    std::optional<EncryptedShare> m_share;
};

TEST_F(EncryptedServerTest, OnePortAnswersPlainAndTlsAndEncryptionOnlyServicesRefusePlain) {
    const std::string basicRight = "Basic dTpwdw==";  // u:pw
    const std::string basicWrong = "Basic dTp4eA==";  // u:xx
    struct Case {
        bool tls;
        const char* target;
        std::string authorization;
        http::status expected;
        const char* body;  // part of the answer's body
    };
    const Case cases[] = {
        {false, "/open/note.txt", "", http::status::ok, "hello"},
        {true, "/open/note.txt", "", http::status::ok, "hello"},
        {false, "/secret/note.txt", "", http::status::forbidden, "served over TLS only"},
        {true, "/secret/note.txt", "", http::status::ok, "hello"},
        {true, "/auth/note.txt", basicRight, http::status::ok, "hello"},
        {true, "/auth/note.txt", basicWrong, http::status::unauthorized, "refused"},
        {false, "/auth/note.txt", basicRight, http::status::unauthorized, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tls ? "https " : "http ") + c.target + " " + c.authorization);
        Connection connection(Port(), c.tls);
        const auto response = connection.Get(c.target, c.authorization);
        EXPECT_EQ(response.result(), c.expected);
        EXPECT_NE(response.body().find(c.body), std::string::npos) << response.body();
        if (c.tls) {
            EXPECT_EQ(TlsContext::PeerFingerprint(connection.Native()), m_identity->Fingerprint());
        }
        if (c.expected == http::status::unauthorized) {
            // Basic is offered only where it may be used.
            bool offersBasic = false;
            auto [from, to] = response.equal_range(http::field::www_authenticate);
            for (; from != to; ++from) {
                offersBasic |= from->value().starts_with("Basic");
            }
            EXPECT_EQ(offersBasic, c.tls);
        }
    }
}

TEST_F(EncryptedServerTest, AStalledOrUnservedHandshakeEndsTheConnection) {
    // A TLS record header and then nothing: the handshake's deadline ends it, unanswered.
    EXPECT_EQ(AnswerTo(Port(), std::string("\x16\x03\x01", 3)), "");
    // A server without an identity serves no TLS at all: a handshake is a malformed request.
    HttpLimits limits;
    EncryptedShare plainOnly(m_folder.Path() / "share", nullptr, limits);
    EXPECT_TRUE(AnswerTo(plainOnly.Port(), std::string("\x16\x03\x01\x00\x05hello\r\n\r\n", 14))
                    .starts_with("HTTP/1.1 400"));
    // The server serves on after both.
    EXPECT_EQ(Connection(Port(), true).Get("/secret/note.txt").body(), "hello");
}

}  // namespace
}  // namespace Vixora::RefCore
