// The certificates a client has seen per server: trust on first use, kept in a file.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace Vixora::RefCore {

// Server -> fingerprint of the certificate that server showed the first time. A server is a
// device, by its id ("vx://" and the id, percent-encoded), when the client knows which device it
// talks to, else its host:port: a device keeps its certificate wherever it listens, while an
// address and port may later belong to another device. Check accepts a server's first
// certificate and pins it (written at once through AtomicFile, so a pin survives a crash),
// accepts the same certificate later, and refuses any other: a changed certificate is either a
// device that lost its identity or someone in between, and only a user can tell which (by
// removing the pin from the file).
//
// The file holds one "server fingerprint" per line; a line of another shape makes the
// constructor throw VXCoreException InvalidArgument naming the file, so that a damaged file is
// never silently replaced (which would drop the pins). Thread-safe: m_Mutex guards the map and
// the file's writes; no other lock is taken under it. Processes that share a file do not see
// each other's pins until they load it again.
class CertificatePins {
public:
    static constexpr const char* kFileName = "known-certificates";

    // Loads `file` when it exists; it is made at the first pin.
    explicit CertificatePins(std::filesystem::path file);
    CertificatePins(const CertificatePins&) = delete;
    CertificatePins& operator=(const CertificatePins&) = delete;

    // $HOME/.vxcore/known-certificates (the current folder's .vxcore when HOME is not set).
    static std::filesystem::path DefaultFile();

    // Who a client expects at the other end of a TLS connection.
    struct Peer {
        std::string hostPort;  // where it connected
        std::string deviceId;  // UTF-8; empty when the server was reached by URL alone
        // The fingerprint the device announced (discovery, its description); empty when none.
        std::string announced;
    };

    // The pin key of a device: "vx://" and its id with every byte outside A-Z a-z 0-9 - . _ ~
    // percent-encoded.
    static std::string DeviceKey(const std::string& deviceId);

    // Whether `fingerprint` is the certificate pinned for `server` (a host:port or a DeviceKey),
    // pinning it when nothing is pinned yet. IOError when a new pin cannot be written (it is then
    // not accepted either).
    bool Check(const std::string& server, const std::string& fingerprint);
    // Accepts the certificate `presented` by `peer` or throws VXCoreException
    // AuthenticationFailed saying why: no certificate; not the one the device announces (someone
    // passing itself off as the device); or not the one pinned for the device (by its id), or for
    // host:port when the device is not known.
    void Verify(const Peer& peer, const std::string& presented);
    // The first two of Verify's checks, for a client that keeps no pins and trusts what the
    // device announced: throws AuthenticationFailed when there is no certificate or it is not
    // `peer.announced` (which must not be empty).
    static void VerifyAnnounced(const Peer& peer, const std::string& presented);
    // The fingerprint pinned for `server`, empty when none.
    std::string Pinned(const std::string& server) const;
    const std::filesystem::path& File() const { return m_file; }

private:
    std::string Text() const;  // m_Mutex held

    const std::filesystem::path m_file;
    mutable std::mutex m_Mutex;
    std::map<std::string, std::string> m_pins;  // guarded by m_Mutex
};

}  // namespace Vixora::RefCore
