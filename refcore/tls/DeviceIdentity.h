// A device's own key pair and self-signed certificate, made once and kept in its folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Vixora::RefCore {

// The identity a device shows to TLS clients: an EC P-256 private key and a self-signed X.509
// certificate whose common name is the device id. LoadOrCreate makes both on the device's first
// start and keeps them as PEM in its folder (tls-key.pem, mode 0600; tls-cert.pem), each written
// through AtomicFile; later starts load them, so the fingerprint clients pin stays the same.
//
// A file that is unreadable, not PEM, not the expected kind of key, or a certificate that does
// not belong to the key is refused with VXCoreException (IOError when it cannot be read,
// InvalidArgument when its content is wrong), naming the file; nothing is overwritten then, so
// an operator can look at it. Immutable once made: safe to share between threads.
class DeviceIdentity {
public:
    static constexpr const char* kKeyFile = "tls-key.pem";
    static constexpr const char* kCertificateFile = "tls-cert.pem";

    // Loads the identity kept in `folder`, making it first when there is none (a key without a
    // certificate gets a new certificate for that key). Callers of one folder must not race.
    static std::shared_ptr<const DeviceIdentity> LoadOrCreate(const std::filesystem::path& folder,
                                                              const std::string& deviceId);

    // The SHA-256 digest of the DER certificate `der`, as 64 lowercase hex digits.
    static std::string FingerprintOf(std::string_view der);

    const std::string& DeviceId() const { return m_deviceId; }
    const std::string& CertificatePem() const { return m_certificatePem; }
    // The private key as PEM: for the server's TLS context only, never logged or sent.
    const std::string& PrivateKeyPem() const { return m_keyPem; }
    // FingerprintOf the certificate: what clients pin.
    const std::string& Fingerprint() const { return m_fingerprint; }

private:
    DeviceIdentity(std::string deviceId, std::string keyPem, std::string certificatePem,
                   std::string fingerprint);

    std::string m_deviceId;
    std::string m_keyPem;
    std::string m_certificatePem;
    std::string m_fingerprint;
};

}  // namespace Vixora::RefCore
