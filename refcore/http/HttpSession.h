// One HTTP connection of the server: reads its requests, hands each to the handler, answers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "refcore/http/HttpExchange.h"
#include "refcore/http/HttpLimits.h"
#include "refcore/http/HttpStream.h"

namespace Vixora::RefCore {

// The socket's I/O runs on the server's io_context thread, always: every read and write is
// started there (posted) with its deadline (tcp_stream::expires_after), and the session's own
// worker thread waits for its completion. The worker runs the handler, which may block in a
// host's file service and reads the request body through the session as the service pulls it.
// So one slow service call or slow client holds only its own worker.
//
// Plain HTTP and TLS share the port: the connection's first bytes tell which (a TLS handshake
// record starts with 0x16, which no HTTP method does). Over TLS the handshake runs under the
// header deadline before the first request is read; when the server has no TLS context, the
// handshake is read as a (malformed) HTTP request and answered 400.
//
// Ownership: the server holds the session (shared) until its worker has ended and the server
// reaps it; the session owns its socket, buffers and worker thread.
class HttpSession final : public HttpExchange, public std::enable_shared_from_this<HttpSession> {
public:
    // `tls`, when given, must outlive the session (the server owns it).
    HttpSession(boost::asio::ip::tcp::socket socket, const HttpLimits& limits,
                HttpRequestHandler& handler, boost::asio::ssl::context* tls = nullptr);
    // Joins the worker (Close first to make it end soon).
    ~HttpSession() override;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void Start();
    // Closes the socket: waits for I/O end at once with an error. Any thread.
    void Close();
    // Whether the worker has ended (the server may then drop the session).
    bool Finished() const { return m_finished.load(); }
    void Join();

    const boost::beast::http::request_header<>& Request() const override;
    bool HasBody() const override;
    std::string ReadBody(std::size_t limit) override;
    std::size_t ReadBodySome(std::uint8_t* data, std::size_t size) override;
    void Send(boost::beast::http::response<boost::beast::http::string_body>& response) override;
    void SendHeader(boost::beast::http::response<boost::beast::http::empty_body>& header) override;
    void WriteBody(const std::uint8_t* data, std::size_t size) override;
    bool ResponseStarted() const override { return m_responseStarted; }
    bool Encrypted() const override { return m_encrypted; }

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
    struct IoResult {
        boost::system::error_code error;
        std::size_t bytes = 0;
    };
    using IoCompletion = std::function<void(boost::system::error_code, std::size_t)>;
    // Runs `start(done)` on the I/O thread with a deadline and waits for `done`.
    IoResult RunIo(std::chrono::milliseconds timeout, std::function<void(IoCompletion)> start);
    // On the I/O thread: reads body bytes into the parser's buffer until it is full, the body
    // ends, or the socket has nothing more at hand; then calls `done`.
    void FillBody(std::chrono::milliseconds timeout, IoCompletion done);
    void Serve();
    // Reads the connection's first byte and, when it opens a TLS handshake, runs the handshake;
    // false when the connection should end. One byte only: the request's header is then read
    // as it always is, by the parser with its limit.
    bool Sniff();
    // Reads the next request's header; false when the connection should end.
    bool ReadHeader();
    // Sends a small plain answer to a request that cannot be handled, and marks the connection
    // for closing.
    void Refuse(boost::beast::http::status status, const std::string& reason);
    // Whether the client waits for 100 Continue before it sends the body.
    bool ExpectsContinue() const;
    // Sends 100 Continue when the client waits for it, once per request, before the answer.
    void ContinueIfExpected();
    // Reads what is left of the body (up to the drain limit); false when the connection must
    // close instead.
    bool DrainBody();

    HttpStream m_stream;
    boost::asio::ssl::context* const m_tls;  // null: TLS is not served
    const HttpLimits m_limits;
    HttpRequestHandler& m_handler;
    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;  // the current request's; worker thread only
    // When the handler first asked for the current request's body, and how much has come since:
    // the body's deadline grows with what arrives (HttpLimits::minBodyRate).
    std::optional<std::chrono::steady_clock::time_point> m_bodyStart;
    std::uint64_t m_bodyBytes = 0;
    bool m_responseStarted = false;
    bool m_continued = false;
    bool m_keepAlive = true;
    bool m_encrypted = false;  // worker thread; set by Sniff before the first request
    std::atomic<bool> m_finished{false};
    std::thread m_worker;
};

}  // namespace Vixora::RefCore
