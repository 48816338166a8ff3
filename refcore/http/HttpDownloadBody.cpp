// A download's body over its HTTP connection.
#include "refcore/http/HttpDownloadBody.h"

#include <algorithm>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/read.hpp>

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

namespace beast = boost::beast;
namespace http = beast::http;

// Takes ownership of a connection whose response header has already been read by `parser`;
// m_direct starts at -1, so the first read decides whether the parser can be bypassed.
HttpDownloadBody::HttpDownloadBody(std::unique_ptr<HttpClientConnection> connection,
                                   std::unique_ptr<Parser> parser, std::int64_t skip,
                                   std::int64_t limit, std::string what)
    : m_connection(std::move(connection)),
      m_parser(std::move(parser)),
      m_skip(skip),
      m_limit(limit),
      m_what(std::move(what)) {}

HttpDownloadBody::~HttpDownloadBody() = default;

void HttpDownloadBody::Close() {
    m_connection.reset();
    m_parser.reset();
}

// A beast timeout becomes Timeout and every other error IOError. The connection is dropped before
// throwing, so any later Read finds no connection and returns 0 without touching the broken
// stream.
void HttpDownloadBody::Broken(boost::system::error_code ec) {
    const bool late = ec == beast::error::timeout;
    Close();
    throw Core::VXCoreException(
        late ? Core::ErrorCode::Timeout : Core::ErrorCode::IOError,
        vxrt::String::FromUtf8(
            "The download of " + m_what +
            (late ? " stalled: the server stopped sending." : " broke off: " + ec.message())));
}

std::size_t HttpDownloadBody::ReadDirect(std::uint8_t* into, std::size_t capacity) {
    // Asks for no more than the body has left: with 10 bytes left and a capacity of 4096, the read
    // asks for 10, so no byte past the body's end is taken off the socket.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(m_direct, static_cast<std::int64_t>(capacity)));
    // m_direct reaches 0 at the body's end, and 0 is returned there without a socket read.
    if (want == 0) {
        return 0;
    }
    auto [ec, n] = m_connection->Run([&](HttpClientConnection::Completion done) {
        m_connection->Stream().async_read_some(boost::asio::buffer(into, want), std::move(done));
    });
    if (ec) {
        // The end of the stream before the announced length is a body cut short.
        Broken(ec == boost::asio::error::eof ? http::error::partial_message : ec);
    }
    m_direct -= static_cast<std::int64_t>(n);
    return n;
}

std::size_t HttpDownloadBody::ReadSome(std::uint8_t* into, std::size_t capacity) {
    // The parser is bypassed only when its header is parsed, the body is not chunked and the
    // connection's buffer is empty. Otherwise body bytes could still sit in that buffer, where a
    // direct socket read would miss them.
    if (m_direct < 0 && m_parser->is_header_done() && !m_parser->chunked() &&
        m_connection->Buffer().size() == 0) {
        // Everything read so far has gone through the parser: the rest of a body of known
        // length needs no parsing.
        if (const auto left = m_parser->content_length_remaining()) {
            m_direct = static_cast<std::int64_t>(*left);
        }
    }
    if (m_direct >= 0) {
        return ReadDirect(into, capacity);
    }
    while (!m_parser->is_done()) {
        // With buffer_body the parser writes body bytes straight into `into` and shrinks body.size
        // by what it wrote, so capacity minus the remaining size is the count read.
        auto& body = m_parser->get().body();
        body.data = into;
        body.size = capacity;
        auto [ec, ignored] = m_connection->Run([&](HttpClientConnection::Completion done) {
            http::async_read_some(m_connection->Stream(), m_connection->Buffer(), *m_parser,
                                  std::move(done));
        });
        // need_buffer only means that the parser filled the caller's buffer; it is a normal stop,
        // not a failure.
        if (ec == http::error::need_buffer) {
            ec = {};
        }
        const std::size_t n = capacity - body.size;
        if (ec) {
            Broken(ec);
        }
        // A read may consume only framing and yield no body bytes, so the loop reads again until
        // bytes arrive or the parser is done.
        if (n > 0) {
            return n;
        }
    }
    return 0;
}

std::int32_t HttpDownloadBody::Read(std::uint8_t* into, std::int32_t capacity) {
    // A closed body, a non-positive capacity or a used-up limit all report the end with 0.
    if (!m_connection || capacity <= 0 || m_limit == 0) {
        return 0;
    }
    const std::size_t cap = static_cast<std::size_t>(std::min(capacity, kMaxChunk));
    // Skipped bytes land in the receiver's memory and are overwritten by the bytes it is later
    // given. If the body ends before the skip is done, the connection is closed and nothing is
    // returned.
    while (m_skip > 0) {
        const std::size_t n =
            ReadSome(into, static_cast<std::size_t>(std::min<std::int64_t>(m_skip, cap)));
        if (n == 0) {
            Close();
            return 0;
        }
        m_skip -= static_cast<std::int64_t>(n);
    }
    std::size_t want = cap;
    // A negative limit means no bound, so only a positive limit narrows the read and is counted
    // down.
    if (m_limit > 0) {
        want = static_cast<std::size_t>(std::min<std::int64_t>(m_limit, cap));
    }
    const std::size_t n = ReadSome(into, want);
    // Closing at the body's end releases the connection at once; every later Read returns 0.
    if (n == 0) {
        Close();
        return 0;
    }
    if (m_limit > 0) {
        m_limit -= static_cast<std::int64_t>(n);
    }
    return static_cast<std::int32_t>(n);
}

}  // namespace Vixora::RefCore
