// Server and client TLS contexts: protocol floor, the device's certificate, no authority checks.
#include "refcore/tls/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/system/system_error.hpp>

#include "core/VXCoreException.h"
#include "refcore/tls/DeviceIdentity.h"

namespace Vixora::RefCore {

namespace ssl = boost::asio::ssl;
using Core::ErrorCode;
using Core::VXCoreException;

// Protocols below TLS 1.2 are barred twice, by the asio option flags and by OpenSSL's minimum
// version. Compression and renegotiation are turned off.
TlsContext::TlsContext(ssl::context::method method) : m_context(method) {
    m_context.set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                          ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                          ssl::context::no_tlsv1_1);
    SSL_CTX_set_min_proto_version(m_context.native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_options(m_context.native_handle(), SSL_OP_NO_RENEGOTIATION);
}

// The PEM text is loaded from memory rather than from files. Boost throws system_error for a key
// or certificate it cannot use, and OpenSSL's queued errors are cleared before that becomes
// InvalidArgument.
TlsContext TlsContext::ForServer(const DeviceIdentity& identity) {
    TlsContext context(ssl::context::tls_server);
    try {
        const auto& certificate = identity.CertificatePem();
        const auto& key = identity.PrivateKeyPem();
        context.m_context.use_certificate(boost::asio::buffer(certificate), ssl::context::pem);
        context.m_context.use_private_key(boost::asio::buffer(key), ssl::context::pem);
    } catch (const boost::system::system_error& e) {
        ERR_clear_error();
        throw VXCoreException(
            ErrorCode::InvalidArgument,
            vxrt::String::FromUtf8("The device's TLS identity cannot be served: " +
                                   e.code().message()));
    }
    // A client certificate is neither asked for nor checked: clients prove who they are with
    // HTTP authentication inside the encrypted connection.
    context.m_context.set_verify_mode(ssl::verify_none);
    return context;
}

TlsContext TlsContext::ForClient() {
    TlsContext context(ssl::context::tls_client);
    // The handshake accepts any certificate; the pin decides right after it.
    context.m_context.set_verify_mode(ssl::verify_none);
    return context;
}

// Built on the first call, as a function-local static whose initialization is thread-safe; after
// that, every caller gets this same client context.
boost::asio::ssl::context& TlsContext::SharedClient() {
    static TlsContext shared = ForClient();
    return shared.m_context;
}

// The certificate is borrowed from the connection (get0), so it is not freed here. No certificate,
// or one that cannot be encoded, gives an empty string, which VerifyAnnounced refuses.
std::string TlsContext::PeerFingerprint(SSL* ssl) {
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (!certificate) {
        return {};
    }
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string der(static_cast<std::size_t>(size), '\0');
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &p);
    // Same DER encoding and SHA-256 as DeviceIdentity::Fingerprint, so a device's own value and
    // what its clients compute compare equal.
    return DeviceIdentity::FingerprintOf(der);
}

}  // namespace Vixora::RefCore
