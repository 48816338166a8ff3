// The client connection's addressing: IPv6 addresses as URLs write them reach the server.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>

#include "refcore/http/HttpClientConnection.h"

namespace Vixora::RefCore {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// A device heard over IPv6 is named in brackets in its service URLs, with its zone when the
// address is link-local; the connection takes the host as the URL gives it.
TEST(HttpClientConnection, ConnectsToIPv6AddressesBareOrInBrackets) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    acceptor.open(asio::ip::tcp::v6(), ec);
    if (!ec) {
        acceptor.bind({asio::ip::make_address("::1"), 0}, ec);
    }
    if (ec) {
        GTEST_SKIP() << "no IPv6 loopback here: " << ec.message();
    }
    acceptor.listen();
    const auto port = acceptor.local_endpoint().port();
    for (const std::string host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        HttpClientConnection connection(5s);
        EXPECT_FALSE(connection.Connect(host, port));
        asio::ip::tcp::socket accepted(io);
        acceptor.accept(accepted);
    }
    acceptor.close();
    HttpClientConnection refused(5s);
    EXPECT_TRUE(refused.Connect("[::1]", port));
}

}  // namespace
}  // namespace Vixora::RefCore
