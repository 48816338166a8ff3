// The certificates a client has seen per server: trust on first use, kept in a file.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace Vixora::RefCore {

// host:port -> fingerprint of the certificate that server showed the first time. Check accepts
// a server's first certificate and pins it (written at once through AtomicFile, so a pin
// survives a crash), accepts the same certificate later, and refuses any other: a changed
// certificate is either a device that lost its identity or someone in between, and only a user
// can tell which (by removing the pin from the file).
//
// The file holds one "host:port fingerprint" per line; a line of another shape makes the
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

    // Whether `fingerprint` is the certificate pinned for `hostPort`, pinning it when nothing is
    // pinned yet. IOError when a new pin cannot be written (it is then not accepted either).
    bool Check(const std::string& hostPort, const std::string& fingerprint);
    // The fingerprint pinned for `hostPort`, empty when none.
    std::string Pinned(const std::string& hostPort) const;
    const std::filesystem::path& File() const { return m_file; }

private:
    std::string Text() const;  // m_Mutex held

    const std::filesystem::path m_file;
    mutable std::mutex m_Mutex;
    std::map<std::string, std::string> m_pins;  // guarded by m_Mutex
};

}  // namespace Vixora::RefCore
