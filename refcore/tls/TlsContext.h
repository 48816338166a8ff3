// The TLS settings of the device's server and of its clients, as Asio ssl contexts.
#pragma once

#include <string>

#include <boost/asio/ssl/context.hpp>

namespace Vixora::RefCore {

class DeviceIdentity;

// TLS 1.2 and later only, no compression, no renegotiation. The server shows the device's
// self-signed certificate. The client does not check the server's certificate against any
// authority (a device's certificate is signed by itself): after the handshake the caller takes
// PeerFingerprint and checks it against CertificatePins before it sends anything.
class TlsContext {
public:
    static TlsContext ForServer(const DeviceIdentity& identity);
    static TlsContext ForClient();
    // One ForClient context for the whole process (an OpenSSL context may serve many
    // connections on many threads at once); made at the first call.
    static boost::asio::ssl::context& SharedClient();

    boost::asio::ssl::context& Native() { return m_context; }

    // The fingerprint (DeviceIdentity::FingerprintOf) of the certificate the peer showed on
    // `ssl`; empty when it showed none.
    static std::string PeerFingerprint(SSL* ssl);

private:
    explicit TlsContext(boost::asio::ssl::context::method method);

    boost::asio::ssl::context m_context;
};

}  // namespace Vixora::RefCore
