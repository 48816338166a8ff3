// Making, keeping and loading a device's TLS key and self-signed certificate (OpenSSL).
#include "refcore/tls/DeviceIdentity.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <system_error>

#include "core/VXCoreException.h"
#include "refcore/tls/AtomicFile.h"

namespace Vixora::RefCore {

namespace fs = std::filesystem;
using Core::ErrorCode;
using Core::VXCoreException;

namespace {

// OpenSSL objects, freed when they go.
struct BioFree {
    // These are deleters for std::unique_ptr, so every OpenSSL object below is freed on each path,
    // including when Fail throws.
    void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

[[noreturn]] void Fail(ErrorCode code, const std::string& message) {
    // What OpenSSL queued about the failure is told in the message; it must not linger on this
    // thread for the next TLS call to find.
    ERR_clear_error();
    throw VXCoreException(code, vxrt::String::FromUtf8(message));
}

// The memory BIO reads the string's bytes in place, so `text` must outlive the returned BIO.
Bio ReadBio(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Copies what was written into a memory BIO; an empty BIO gives an empty string.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The key is written as unencrypted PEM, with no cipher and no passphrase, so on disk it is
// guarded only by the mode its file is written with.
std::string KeyPem(EVP_PKEY* key) {
    Bio out(BIO_new(BIO_s_mem()));
    if (!out ||
        PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        Fail(ErrorCode::InternalError, "The device's TLS key cannot be encoded.");
    }
    return BioText(out.get());
}

std::string CertificatePemOf(X509* certificate) {
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) {
        Fail(ErrorCode::InternalError, "The device's TLS certificate cannot be encoded.");
    }
    return BioText(out.get());
}

// i2d_X509 runs twice. With a null output it only reports the size; the second call fills the
// buffer and advances the pointer it is given, hence the separate p.
std::string Der(X509* certificate) {
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0) {
        Fail(ErrorCode::InternalError, "The device's TLS certificate cannot be encoded.");
    }
    std::string der(static_cast<std::size_t>(size), '\0');
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &p);
    return der;
}

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) {
        Fail(ErrorCode::InternalError, "No EC P-256 key can be made for the device.");
    }
    return key;
}

// A self-signed certificate for `key` naming the device: valid from a day ago (clocks of a LAN
// differ) for 30 years; clients trust it by its fingerprint, not by its dates or issuer.
Certificate MakeCertificate(EVP_PKEY* key, const std::string& deviceId) {
    Certificate x(X509_new());
    unsigned char serial[16];
    // Each step runs only while ok stays true, so the first failing OpenSSL call skips the rest
    // and ends in the single Fail below.
    bool ok = x && RAND_bytes(serial, sizeof serial) == 1;
    if (ok) {
        // The 16 bytes are read as a big-endian number, so clearing the first byte's top bit keeps
        // the ASN.1 INTEGER from being negative.
        serial[0] &= 0x7f;  // a positive serial number
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get())) != nullptr;
        BN_free(bn);
    }
    X509_NAME* name = ok ? X509_get_subject_name(x.get()) : nullptr;
    // Version 2 is X.509 v3. notBefore is 86,400 seconds back and notAfter 946,080,000 seconds
    // ahead (30 × 365 days, leap days not counted). Issuer and subject are the same CN, the device
    // id, and the certificate is signed with its own key using SHA-256.
    ok = ok && X509_set_version(x.get(), 2) == 1 &&
         X509_gmtime_adj(X509_getm_notBefore(x.get()), -24L * 3600) != nullptr &&
         X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 365 * 24 * 3600) != nullptr &&
         X509_set_pubkey(x.get(), key) == 1 && name &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(deviceId.data()),
                                    static_cast<int>(deviceId.size()), -1, 0) == 1 &&
         X509_set_issuer_name(x.get(), name) == 1 && X509_sign(x.get(), key, EVP_sha256()) > 0;
    if (!ok) {
        Fail(ErrorCode::InternalError,
             "No TLS certificate can be made for the device " + deviceId + ".");
    }
    return x;
}

Key ParseKey(const std::string& pem, const fs::path& file) {
    auto in = ReadBio(pem);
    Key key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
    // A key of another algorithm is refused even when it parses as PEM.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) {
        Fail(ErrorCode::InvalidArgument,
             "The device's TLS key " + file.string() + " is damaged: it is not an EC private key.");
    }
    return key;
}

Certificate ParseCertificate(const std::string& pem, const fs::path& file) {
    auto in = ReadBio(pem);
    Certificate x(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!x) {
        Fail(ErrorCode::InvalidArgument, "The device's TLS certificate " + file.string() +
                                             " is damaged: it is not a PEM certificate.");
    }
    return x;
}

}  // namespace

DeviceIdentity::DeviceIdentity(std::string deviceId, std::string keyPem, std::string certificatePem,
                               std::string fingerprint)
    : m_deviceId(std::move(deviceId)),
      m_keyPem(std::move(keyPem)),
      m_certificatePem(std::move(certificatePem)),
      m_fingerprint(std::move(fingerprint)) {}

// SHA-256 gives 32 bytes, so the result is 64 hex digits, the shape CertificatePins accepts. Each
// byte gives its high nibble and then its low one, so 0xA7 becomes "a7".
std::string DeviceIdentity::FingerprintOf(std::string_view der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        Fail(ErrorCode::InternalError, "A certificate's fingerprint cannot be computed.");
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::shared_ptr<const DeviceIdentity> DeviceIdentity::LoadOrCreate(const fs::path& folder,
                                                                   const std::string& deviceId) {
    const fs::path keyFile = folder / kKeyFile;
    const fs::path certificateFile = folder / kCertificateFile;
    std::error_code ec;
    const bool haveKey = fs::exists(keyFile, ec);
    const bool haveCertificate = fs::exists(certificateFile, ec);

    Key key;
    std::string keyPem;
    // There are four cases. Key and certificate are loaded and matched; a key alone gets a new
    // certificate; a certificate alone is refused; with neither, both are made.
    if (haveKey) {
        keyPem = AtomicFile::Read(keyFile);
        key = ParseKey(keyPem, keyFile);
    } else if (haveCertificate) {
        // A certificate whose key is gone can never be served again; refusing it keeps an
        // operator from losing the pinned identity by accident.
        Fail(ErrorCode::InvalidArgument,
             "The device's TLS certificate " + certificateFile.string() + " has no key beside it.");
    } else {
        key = MakeKey();
        keyPem = KeyPem(key.get());
        // The key is written before the certificate, so a crash between the two leaves a key
        // alone. The next start then completes it with a certificate for that same key.
        AtomicFile::Write(keyFile, keyPem, AtomicFile::kPrivate);
    }

    Certificate certificate;
    std::string certificatePem;
    if (haveCertificate) {
        certificatePem = AtomicFile::Read(certificateFile);
        certificate = ParseCertificate(certificatePem, certificateFile);
        // Confirms that the certificate's public key belongs to the loaded private key.
        if (X509_check_private_key(certificate.get(), key.get()) != 1) {
            Fail(ErrorCode::InvalidArgument,
                 "The device's TLS certificate " + certificateFile.string() +
                     " does not belong to its key " + keyFile.string() + ".");
        }
    } else {
        // A new certificate names the deviceId passed in. A loaded one is kept as it is, and
        // DeviceId() returns the argument in both cases.
        certificate = MakeCertificate(key.get(), deviceId);
        certificatePem = CertificatePemOf(certificate.get());
        AtomicFile::Write(certificateFile, certificatePem, AtomicFile::kPublic);
    }
    // The fingerprint is taken from the DER form whether the certificate was loaded or just made.
    // It is therefore the value PeerFingerprint computes for this certificate on a connection.
    auto fingerprint = FingerprintOf(Der(certificate.get()));
    // The constructor is private, so std::make_shared cannot reach it; the object is built with
    // new.
    return std::shared_ptr<const DeviceIdentity>(new DeviceIdentity(
        deviceId, std::move(keyPem), std::move(certificatePem), std::move(fingerprint)));
}

}  // namespace Vixora::RefCore
