// An HTTP connection's byte stream: plain TCP, or TLS over it once a handshake has started.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace Vixora::RefCore {

// One stream type for both kinds of connection, so that the session reads and writes HTTP the
// same way over either: Beast's operations call async_read_some and async_write_some, which go
// to the TLS layer once StartTls has run and to the TCP stream before. Every operation's
// deadline is the TCP stream's expiry (Tcp().expires_after), which also bounds the TLS
// handshake's reads and writes.
//
// Like the TCP stream, it is used on its executor's thread only.
class HttpStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    explicit HttpStream(boost::asio::ip::tcp::socket socket) : m_plain(std::move(socket)) {}

    executor_type get_executor() { return Tcp().get_executor(); }
    // The TCP layer: under TLS, the one below it.
    boost::beast::tcp_stream& Tcp() { return m_tls ? m_tls->next_layer() : *m_plain; }
    bool Encrypted() const { return m_tls.has_value(); }

    // Moves the connection under a TLS layer of `context`; the handshake is the caller's next
    // operation (AsyncHandshake on a server, AsyncClientHandshake on a client). Once only.
    void StartTls(boost::asio::ssl::context& context) {
        m_tls.emplace(std::move(*m_plain), context);
        m_plain.reset();
    }
    // The server's TLS handshake, given the bytes of the client's first flight that were read
    // before the stream knew it was TLS. `handler(error, bytesUsed)`: how many of them it took.
    template <class ConstBuffers, class Handler>
    void AsyncHandshake(const ConstBuffers& alreadyRead, Handler&& handler) {
        m_tls->async_handshake(boost::asio::ssl::stream_base::server, alreadyRead,
                               std::forward<Handler>(handler));
    }

    // The client's TLS handshake. `handler(error)`.
    template <class Handler>
    void AsyncClientHandshake(Handler&& handler) {
        m_tls->async_handshake(boost::asio::ssl::stream_base::client,
                               std::forward<Handler>(handler));
    }
    // The TLS connection's OpenSSL object (after StartTls): to read the peer's certificate.
    SSL* NativeTls() { return m_tls->native_handle(); }

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        if (m_tls) {
            m_tls->async_read_some(buffers, std::forward<Handler>(handler));
        } else {
            m_plain->async_read_some(buffers, std::forward<Handler>(handler));
        }
    }
    template <class ConstBuffers, class Handler>
    void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        if (m_tls) {
            m_tls->async_write_some(buffers, std::forward<Handler>(handler));
        } else {
            m_plain->async_write_some(buffers, std::forward<Handler>(handler));
        }
    }

private:
    // Exactly one of the two is set: m_plain until StartTls, m_tls after.
    std::optional<boost::beast::tcp_stream> m_plain;
    std::optional<TlsStream> m_tls;
};

}  // namespace Vixora::RefCore
