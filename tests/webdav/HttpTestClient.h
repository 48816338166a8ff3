// A plain HTTP client for the WebDAV tests: sends raw bytes on a loopback socket, reads answers.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace Vixora::WebDAVTesting {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// One connection. Every send and receive gives up after thirty seconds (the stream's deadline), so
// a server that does not answer or does not read fails the test instead of hanging it. One thread
// at a time, except Trickle, which may be called from another thread while this one reads.
class HttpTestClient {
public:
    explicit HttpTestClient(int port) : m_stream(m_io) {
        m_stream.socket().connect(
            {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    }

    // Sends all of `bytes`; throws boost::system::system_error when that fails or takes too long.
    void SendRaw(const std::string& bytes) {
        const auto [ec, n] = Run([&](auto done) {
            boost::asio::async_write(m_stream, boost::asio::buffer(bytes), std::move(done));
        });
        if (ec) {
            throw boost::system::system_error(ec);
        }
    }
    // Sends what it can; false once the server has closed the connection (or stopped reading).
    bool TrySend(const std::string& bytes) {
        return !Run([&](auto done) {
                    boost::asio::async_write(m_stream, boost::asio::buffer(bytes), std::move(done));
                }).first;
    }
    // Sends one byte without waiting; false once the connection is closed.
    bool Trickle(char byte) {
        const auto n =
            ::send(m_stream.socket().native_handle(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        return n == 1 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    void CloseSending() { m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send); }
    // Vanishes: the connection is reset (RST), not closed in order, as by a client that crashed.
    void Abort() {
        linger reset{1, 0};
        setsockopt(m_stream.socket().native_handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        boost::system::error_code ignored;
        m_stream.socket().close(ignored);
    }

    // Sends a request with the given extra header lines ("Name: value\r\n" each) and body.
    Response Request(const std::string& method, const std::string& target,
                     const std::string& headers = "", const std::string& body = "") {
        SendRaw(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body);
        return Read(method == "HEAD");
    }

    // The next final answer (an interim 100 Continue is read and passed over); throws
    // boost::system::system_error when none comes.
    Response Read(bool head = false) {
        while (true) {
            boost::beast::http::response_parser<boost::beast::http::string_body> parser;
            parser.skip(head);
            parser.body_limit(64 * 1024 * 1024);
            const auto [ec, n] = Run([&](auto done) {
                boost::beast::http::async_read(m_stream, m_buffer, parser, std::move(done));
            });
            if (ec) {
                throw boost::system::system_error(ec);
            }
            if (parser.get().result_int() >= 200) {
                return parser.release();
            }
        }
    }

    // Reads and drops `bytes` bytes of what the server sends (or until it closes).
    void Skip(std::size_t bytes) {
        char chunk[4096];
        while (bytes > 0) {
            const auto [ec, n] = Run([&](auto done) {
                m_stream.async_read_some(boost::asio::buffer(chunk, std::min(bytes, sizeof chunk)),
                                         std::move(done));
            });
            if (ec) {
                return;
            }
            bytes -= n;
        }
    }

    // Whether the server closed the connection: what it still sends is read and dropped until
    // the end of the stream (or a reset), false when thirty seconds pass without it.
    bool ClosedByServer() {
        char chunk[4096];
        while (true) {
            const auto [ec, n] = Run([&](auto done) {
                m_stream.async_read_some(boost::asio::buffer(chunk), std::move(done));
            });
            if (ec) {
                return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
            }
        }
    }

private:
    // Runs one operation to its end under the thirty-second deadline.
    template <class Start>
    std::pair<boost::system::error_code, std::size_t> Run(Start start) {
        std::pair<boost::system::error_code, std::size_t> result;
        m_stream.expires_after(std::chrono::seconds(30));
        start([&result](boost::system::error_code ec, std::size_t n) { result = {ec, n}; });
        m_io.restart();
        m_io.run();
        return result;
    }

    boost::asio::io_context m_io;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
};

}  // namespace Vixora::WebDAVTesting
