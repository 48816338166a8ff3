// One client connection to an HTTP server, plain or TLS: synchronous calls, each with a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "refcore/http/HttpStream.h"
#include "refcore/tls/CertificatePins.h"

namespace Vixora::RefCore {

// Owns a private io_context and its socket: each call starts the asynchronous operation with the
// stream's expiry set, then runs the io_context until the operation ends, so that a call never
// waits longer than its timeout (Beast's synchronous operations have no deadline). The connection
// is used by one thread at a time and closes its socket when it goes.
//
// For https, Secure runs the TLS handshake after Connect and checks the server's certificate
// against the pins before anything is sent; Stream() then carries the encrypted bytes.
class HttpClientConnection {
public:
    using Completion = std::function<void(boost::system::error_code, std::size_t)>;

    explicit HttpClientConnection(std::chrono::milliseconds timeout);
    ~HttpClientConnection();
    HttpClientConnection(const HttpClientConnection&) = delete;
    HttpClientConnection& operator=(const HttpClientConnection&) = delete;

    // Resolves `host` (a name, an IPv4 address, or an IPv6 address bare or in brackets as in a
    // URL, with its zone) and connects; returns the error (empty on success).
    boost::system::error_code Connect(const std::string& host, std::uint16_t port);
    // Runs the TLS handshake on the connected socket (under the deadline) and returns its error.
    // Then checks the certificate the server showed: CertificatePins::Verify with `peer` (pinned
    // on first use), or without `pins` CertificatePins::VerifyAnnounced (the certificate must be
    // peer.announced); either throws VXCoreException AuthenticationFailed when it is refused.
    boost::system::error_code Secure(const CertificatePins::Peer& peer, CertificatePins* pins);
    // Runs one asynchronous operation that `start` begins on Stream() with the completion
    // handler it is given, under the connection's deadline; returns its error and size.
    std::pair<boost::system::error_code, std::size_t> Run(
        const std::function<void(Completion)>& start);

    HttpStream& Stream() { return m_stream; }
    boost::beast::flat_buffer& Buffer() { return m_buffer; }
    void Close();

private:
    const std::chrono::milliseconds m_timeout;
    boost::asio::io_context m_context;
    HttpStream m_stream;
    boost::beast::flat_buffer m_buffer;
};

}  // namespace Vixora::RefCore
