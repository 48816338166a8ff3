// One client connection to an HTTP server, plain or TLS, every operation under a deadline.
#include "refcore/http/HttpClientConnection.h"

#include <boost/asio/ip/tcp.hpp>

#include "core/VXCoreException.h"
#include "refcore/IDAVBody.h"
#include "refcore/tls/CertificatePins.h"
#include "refcore/tls/TlsContext.h"

namespace Vixora::RefCore {

namespace asio = boost::asio;

HttpClientConnection::HttpClientConnection(std::chrono::milliseconds timeout)
    : m_timeout(timeout), m_stream(asio::ip::tcp::socket(m_context)) {
    // Each socket read fills at most the buffer's free capacity (512 bytes at the least): held at
    // a chunk, a response body arrives in reads of up to a chunk.
    m_buffer.reserve(IDAVBody::kMaxChunk);
}

HttpClientConnection::~HttpClientConnection() {
    Close();
}

void HttpClientConnection::Close() {
    boost::system::error_code ignored;
    m_stream.Tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_stream.Tcp().socket().close(ignored);
}

std::pair<boost::system::error_code, std::size_t> HttpClientConnection::Run(
    const std::function<void(Completion)>& start) {
    boost::system::error_code error = asio::error::would_block;
    std::size_t size = 0;
    m_context.restart();
    m_stream.Tcp().expires_after(m_timeout);
    start([&](boost::system::error_code ec, std::size_t n) {
        error = ec;
        size = n;
    });
    m_context.run();
    m_stream.Tcp().expires_never();
    return {error, size};
}

boost::system::error_code HttpClientConnection::Connect(const std::string& host,
                                                        std::uint16_t port) {
    boost::system::error_code ec;
    asio::ip::tcp::resolver resolver(m_context);
    // An IPv6 address comes as a URL writes it: in brackets, its zone after "%25" (or a plain
    // "%"); the resolver takes it bare, the zone after "%" ("fe80::1%eth0").
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
        if (const auto zone = name.find("%25"); zone != std::string::npos) {
            name.erase(zone + 1, 2);
        }
    }
    // Numeric addresses need no lookup; names are looked up once, before the deadline starts.
    auto endpoints = resolver.resolve(name, std::to_string(port), ec);
    if (ec) {
        return ec;
    }
    return Run([&](Completion done) {
               m_stream.Tcp().async_connect(
                   endpoints, [done](boost::system::error_code e, const auto&) { done(e, 0); });
           })
        .first;
}

boost::system::error_code HttpClientConnection::Secure(const CertificatePins::Peer& peer,
                                                       CertificatePins* pins) {
    m_stream.StartTls(TlsContext::SharedClient());
    auto handshake = Run([&](Completion done) {
        m_stream.AsyncClientHandshake([done](boost::system::error_code e) { done(e, 0); });
    });
    if (handshake.first) {
        return handshake.first;
    }
    const std::string presented = TlsContext::PeerFingerprint(m_stream.NativeTls());
    if (pins != nullptr) {
        pins->Verify(peer, presented);
    } else {
        CertificatePins::VerifyAnnounced(peer, presented);
    }
    return {};
}

}  // namespace Vixora::RefCore
