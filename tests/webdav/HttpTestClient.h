// A plain HTTP client for the WebDAV tests: sends raw bytes on a loopback socket, reads answers.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace Vixora::WebDAVTesting {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// One connection. Every receive gives up after ten seconds (SO_RCVTIMEO), so a server that does
// not answer fails the test instead of hanging it.
class HttpTestClient {
public:
    explicit HttpTestClient(int port) : m_socket(m_io) {
        m_socket.connect(
            {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        timeval limit{10, 0};
        setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }

    void SendRaw(const std::string& bytes) {
        boost::asio::write(m_socket, boost::asio::buffer(bytes));
    }
    void CloseSending() { m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send); }

    // Sends a request with the given extra header lines ("Name: value\r\n" each) and body.
    Response Request(const std::string& method, const std::string& target,
                     const std::string& headers = "", const std::string& body = "") {
        SendRaw(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body);
        return Read(method == "HEAD");
    }

    // The next final answer (an interim 100 Continue is read and passed over).
    Response Read(bool head = false) {
        while (true) {
            boost::beast::http::response_parser<boost::beast::http::string_body> parser;
            parser.skip(head);
            parser.body_limit(64 * 1024 * 1024);
            boost::beast::http::read(m_socket, m_buffer, parser);
            if (parser.get().result_int() >= 200) {
                return parser.release();
            }
        }
    }

    // Whether the server closed the connection (reads end of stream before ten seconds pass).
    bool ClosedByServer() {
        char byte;
        boost::system::error_code ec;
        while (true) {
            const auto n = m_socket.read_some(boost::asio::buffer(&byte, 1), ec);
            if (ec) {
                return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
            }
            (void)n;
        }
    }

private:
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

}  // namespace Vixora::WebDAVTesting
