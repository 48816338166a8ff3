// One HTTP connection: its worker loop, and every socket operation run on the I/O thread.
#include "refcore/http/HttpSession.h"

#include <future>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace Vixora::RefCore {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpSession::HttpSession(asio::ip::tcp::socket socket, const HttpLimits& limits,
                         HttpRequestHandler& handler, asio::ssl::context* tls)
    : m_stream(std::move(socket)),
      m_tls(tls),
      m_limits(limits),
      m_handler(handler),
      m_buffer(limits.headerBytes + limits.chunkBytes) {
    // Each socket read fills at most the buffer's free capacity (512 bytes at the least): held at
    // a chunk, a body arrives in reads of up to a chunk, not in pieces of a few hundred bytes.
    m_buffer.reserve(limits.chunkBytes);
}

HttpSession::~HttpSession() {
    Join();
}

void HttpSession::Start() {
    m_worker = std::thread([this] {
        try {
            Serve();
        } catch (...) {
            // A failure of the connection itself ends it; the server goes on.
        }
        Close();
        m_finished = true;
    });
}

void HttpSession::Join() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void HttpSession::Close() {
    // The socket belongs to the I/O thread; closing it there ends the operation under way.
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->m_stream.Tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        self->m_stream.Tcp().socket().close(ignored);
    });
}

HttpSession::IoResult HttpSession::RunIo(std::chrono::milliseconds timeout,
                                         std::function<void(IoCompletion)> start) {
    std::promise<IoResult> done;
    auto result = done.get_future();
    asio::post(m_stream.get_executor(), [&] {
        m_stream.Tcp().expires_after(timeout);
        start([&done](boost::system::error_code ec, std::size_t n) {
            done.set_value(IoResult{ec, n});
        });
    });
    return result.get();
}

bool HttpSession::Sniff() {
    auto first = RunIo(m_limits.headerTimeout, [this](auto done) {
        m_stream.Tcp().async_read_some(m_buffer.prepare(1), std::move(done));
    });
    if (first.error) {
        return false;
    }
    m_buffer.commit(first.bytes);
    const auto* bytes = static_cast<const std::uint8_t*>(m_buffer.data().data());
    constexpr std::uint8_t kTlsHandshakeRecord = 0x16;
    if (first.bytes == 0 || bytes[0] != kTlsHandshakeRecord || !m_tls) {
        // Plain HTTP: the bytes read are the start of the first request. Where TLS is not
        // served, a handshake is parsed as HTTP too, and refused as malformed (400).
        return true;
    }
    auto handshake = RunIo(m_limits.headerTimeout, [this](auto done) {
        m_stream.StartTls(*m_tls);
        m_stream.Tcp().expires_after(m_limits.headerTimeout);
        m_stream.AsyncHandshake(m_buffer.data(), std::move(done));
    });
    if (handshake.error) {
        return false;
    }
    m_buffer.consume(handshake.bytes);
    // A client sends nothing after its hello until the server answers; bytes beyond what the
    // handshake took would be neither TLS nor HTTP.
    if (m_buffer.size() != 0) {
        return false;
    }
    m_encrypted = true;
    return true;
}

void HttpSession::Serve() {
    if (!Sniff()) {
        return;
    }
    while (m_keepAlive && ReadHeader()) {
        m_responseStarted = false;
        m_continued = false;
        m_keepAlive = m_parser->get().keep_alive();
        try {
            m_handler.Handle(*this);
        } catch (const HttpFailure& failure) {
            if (!m_responseStarted) {
                Refuse(failure.status, failure.reason);
            }
            m_keepAlive = false;
        }
        if (!m_responseStarted) {
            Refuse(http::status::internal_server_error, "The request was not answered.");
        }
        if (m_keepAlive && !DrainBody()) {
            m_keepAlive = false;
        }
    }
}

bool HttpSession::ReadHeader() {
    m_parser.emplace();
    m_bodyStart.reset();
    m_bodyBytes = 0;
    m_parser->header_limit(static_cast<std::uint32_t>(m_limits.headerBytes));
    // Uploads stream through in chunks; their size is the file service's concern.
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    auto io = RunIo(m_limits.headerTimeout, [this](auto done) {
        http::async_read_header(m_stream, m_buffer, *m_parser, std::move(done));
    });
    if (!io.error) {
        return true;
    }
    if (io.error == http::error::header_limit) {
        Refuse(http::status::request_header_fields_too_large, "The request header is too large.");
    } else if (io.error.category() == http::make_error_code(http::error::bad_method).category() &&
               io.error != http::error::end_of_stream && io.error != http::error::partial_message) {
        Refuse(http::status::bad_request, "The request is malformed: " + io.error.message());
    }
    return false;
}

void HttpSession::Refuse(http::status status, const std::string& reason) {
    http::response<http::string_body> response{status, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::connection, "close");
    response.body() = reason + "\n";
    response.prepare_payload();
    m_keepAlive = false;
    try {
        Send(response);
    } catch (const HttpFailure&) {
        // The client is gone; there is nobody to tell.
    }
}

const http::request_header<>& HttpSession::Request() const {
    return m_parser->get().base();
}

bool HttpSession::HasBody() const {
    return !m_parser->is_done();
}

bool HttpSession::ExpectsContinue() const {
    return boost::beast::iequals(m_parser->get()[http::field::expect], "100-continue");
}

void HttpSession::ContinueIfExpected() {
    if (m_continued || m_parser->is_done()) {
        return;
    }
    m_continued = true;
    if (!ExpectsContinue()) {
        return;
    }
    if (m_responseStarted) {
        // Answered without the body: a client that waits for 100 Continue never sends it.
        throw HttpFailure{http::status::bad_request, "The body was not asked for."};
    }
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    auto io = RunIo(m_limits.ioTimeout, [this](auto done) {
        asio::async_write(m_stream, asio::buffer(kContinue), std::move(done));
    });
    if (io.error) {
        throw HttpFailure{http::status::bad_request, "The connection broke."};
    }
}

std::size_t HttpSession::ReadBodySome(std::uint8_t* data, std::size_t size) {
    if (m_parser->is_done() || size == 0) {
        return 0;
    }
    ContinueIfExpected();
    using namespace std::chrono;
    if (!m_bodyStart) {
        m_bodyStart = steady_clock::now();
    }
    while (true) {
        // Each read waits ioTimeout at most, and never past the body's own deadline.
        auto timeout = m_limits.ioTimeout;
        if (m_limits.minBodyRate > 0) {
            const auto earned = milliseconds(m_bodyBytes * 1000 / m_limits.minBodyRate);
            const auto left = duration_cast<milliseconds>(*m_bodyStart + m_limits.ioTimeout +
                                                          earned - steady_clock::now());
            if (left <= milliseconds(0)) {
                m_keepAlive = false;
                throw HttpFailure{http::status::request_timeout,
                                  "The request body comes too slowly."};
            }
            timeout = std::min(timeout, left);
        }
        auto& body = m_parser->get().body();
        body.data = data;
        body.size = size;
        auto io =
            RunIo(timeout, [this, timeout](auto done) { FillBody(timeout, std::move(done)); });
        const std::size_t got = size - m_parser->get().body().size;
        m_bodyBytes += got;
        if (io.error && io.error != http::error::need_buffer) {
            m_keepAlive = false;
            if (io.error == beast::error::timeout) {
                throw HttpFailure{http::status::request_timeout,
                                  "The request body did not come in time."};
            }
            throw HttpFailure{http::status::bad_request,
                              "The request body broke off: " + io.error.message()};
        }
        if (got > 0 || m_parser->is_done()) {
            return got;
        }
    }
}

void HttpSession::FillBody(std::chrono::milliseconds timeout, IoCompletion done) {
    http::async_read_some(m_stream, m_buffer, *m_parser,
                          [this, timeout, done = std::move(done)](boost::system::error_code ec,
                                                                  std::size_t n) mutable {
                              // One hand-over to the worker per buffer rather than per socket read:
                              // while the socket holds more bytes and the buffer has room, the next
                              // read starts here on the I/O thread. It never waits: what has
                              // arrived goes to the worker at once.
                              boost::system::error_code ignored;
                              if (!ec && m_parser->get().body().size > 0 && !m_parser->is_done() &&
                                  m_stream.Tcp().socket().available(ignored) > 0) {
                                  m_stream.Tcp().expires_after(timeout);
                                  FillBody(timeout, std::move(done));
                                  return;
                              }
                              done(ec, n);
                          });
}

std::string HttpSession::ReadBody(std::size_t limit) {
    std::string text;
    std::uint8_t chunk[8192];
    while (std::size_t n = ReadBodySome(chunk, sizeof chunk)) {
        if (text.size() + n > limit) {
            m_keepAlive = false;
            throw HttpFailure{http::status::payload_too_large, "The request body is too large."};
        }
        text.append(reinterpret_cast<const char*>(chunk), n);
    }
    return text;
}

bool HttpSession::DrainBody() {
    if (!m_parser->is_done() && !m_continued && ExpectsContinue()) {
        // The client holds the body back until told to send it; the connection ends instead.
        return false;
    }
    std::size_t drained = 0;
    std::uint8_t chunk[8192];
    try {
        while (std::size_t n = ReadBodySome(chunk, sizeof chunk)) {
            drained += n;
            if (drained > m_limits.drainBytes) {
                return false;
            }
        }
    } catch (const HttpFailure&) {
        return false;
    }
    return true;
}

void HttpSession::Send(http::response<http::string_body>& response) {
    m_responseStarted = true;
    response.keep_alive(m_keepAlive);
    auto io = RunIo(m_limits.ioTimeout, [this, &response](auto done) {
        http::async_write(m_stream, response, std::move(done));
    });
    if (io.error) {
        m_keepAlive = false;
        throw HttpFailure{http::status::bad_request, "The connection broke."};
    }
}

void HttpSession::SendHeader(http::response<http::empty_body>& header) {
    m_responseStarted = true;
    header.keep_alive(m_keepAlive);
    http::response_serializer<http::empty_body> serializer{header};
    auto io = RunIo(m_limits.ioTimeout, [this, &serializer](auto done) {
        http::async_write_header(m_stream, serializer, std::move(done));
    });
    if (io.error) {
        m_keepAlive = false;
        throw HttpFailure{http::status::bad_request, "The connection broke."};
    }
}

void HttpSession::WriteBody(const std::uint8_t* data, std::size_t size) {
    auto io = RunIo(m_limits.ioTimeout, [this, data, size](auto done) {
        asio::async_write(m_stream, asio::buffer(data, size), std::move(done));
    });
    if (io.error) {
        m_keepAlive = false;
        throw HttpFailure{http::status::bad_request, "The connection broke."};
    }
}

}  // namespace Vixora::RefCore
