// Trust-on-first-use certificate pins per device or host:port, kept in a file of lines.
#include "refcore/tls/CertificatePins.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/VXCoreException.h"
#include "refcore/tls/AtomicFile.h"

namespace Vixora::RefCore {

namespace fs = std::filesystem;
using Core::ErrorCode;
using Core::VXCoreException;

namespace {

// Only the form FingerprintOf writes is accepted: exactly 64 lowercase hex digits, so uppercase or
// a colon-separated form is refused.
bool IsFingerprint(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool IsHostPort(const std::string& text) {
    const auto colon = text.rfind(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
           text.find_first_of(" \t\r\n") == std::string::npos &&
           text.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

constexpr std::string_view kDevicePrefix = "vx://";

// These bytes DeviceKey keeps as they are; every other byte is percent-encoded.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool IsDeviceKey(const std::string& text) {
    if (!text.starts_with(kDevicePrefix) || text.size() == kDevicePrefix.size()) {
        return false;
    }
    for (std::size_t i = kDevicePrefix.size(); i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                return false;
            }
            i += 2;
        } else if (!IsUnreserved(c)) {
            return false;
        }
    }
    return true;
}

bool IsServer(const std::string& text) {
    return IsHostPort(text) || IsDeviceKey(text);
}

}  // namespace

std::string CertificatePins::DeviceKey(const std::string& deviceId) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string key(kDevicePrefix);
    for (const char ch : deviceId) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            key += ch;
        } else {
            key += '%';
            key += kHex[c >> 4];
            key += kHex[c & 0xF];
        }
    }
    return key;
}

CertificatePins::CertificatePins(fs::path file) : m_file(std::move(file)) {
    std::error_code ec;
    if (!fs::exists(m_file, ec)) {
        return;
    }
    std::istringstream lines(AtomicFile::Read(m_file));
    std::string line;
    // Blank lines are counted, so the number in the error is the line in the file. Fields are
    // split at whitespace, so blanks before or after them are tolerated.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty()) {
            continue;
        }
        std::istringstream fields(line);
        std::string hostPort, fingerprint, extra;
        fields >> hostPort >> fingerprint;
        // A third field, a missing fingerprint or a key of neither shape all count as damage.
        if (!IsServer(hostPort) || !IsFingerprint(fingerprint) || (fields >> extra)) {
            throw VXCoreException(
                ErrorCode::InvalidArgument,
                vxrt::String::FromUtf8("The certificate pins in " + m_file.string() +
                                       " are damaged at line " + std::to_string(number) + "."));
        }
        // When a server appears on two lines, the later line wins.
        m_pins[hostPort] = fingerprint;
    }
}

fs::path CertificatePins::DefaultFile() {
    const char* home = std::getenv("HOME");
    const fs::path base = home && *home ? fs::path(home) : fs::current_path();
    return base / ".vxcore" / kFileName;
}

// The map is ordered, so the file is rewritten sorted by server, one pin per line.
std::string CertificatePins::Text() const {
    std::string text;
    for (const auto& [hostPort, fingerprint] : m_pins) {
        text += hostPort + " " + fingerprint + "\n";
    }
    return text;
}

bool CertificatePins::Check(const std::string& hostPort, const std::string& fingerprint) {
    std::lock_guard lock(m_Mutex);
    // Inserting first makes lookup and first pin one step under the lock. A server already pinned
    // is only compared, without the shape checks below.
    auto [it, added] = m_pins.emplace(hostPort, fingerprint);
    if (!added) {
        return it->second == fingerprint;
    }
    // Only a new pin is validated, and it is removed before throwing, so the map never holds a
    // line the constructor would refuse.
    if (!IsServer(hostPort) || !IsFingerprint(fingerprint)) {
        m_pins.erase(it);
        throw VXCoreException(
            ErrorCode::InvalidArgument,
            vxrt::String::FromUtf8("No certificate pin can be kept for '" + hostPort + "'."));
    }
    // The whole map is written while the lock is held, so two first pins cannot interleave their
    // writes. If the write fails, the pin is dropped, so memory and file agree.
    try {
        AtomicFile::Write(m_file, Text());
    } catch (...) {
        m_pins.erase(it);
        throw;
    }
    return true;
}

namespace {

std::string Who(const CertificatePins::Peer& peer) {
    return peer.deviceId.empty() ? peer.hostPort
                                 : "the device " + peer.deviceId + " at " + peer.hostPort;
}

[[noreturn]] void Refuse(const std::string& message) {
    throw VXCoreException(ErrorCode::AuthenticationFailed, vxrt::String::FromUtf8(message));
}

}  // namespace

void CertificatePins::VerifyAnnounced(const Peer& peer, const std::string& presented) {
    if (presented.empty()) {
        Refuse("The server " + Who(peer) + " showed no certificate.");
    }
    if (!peer.announced.empty() && presented != peer.announced) {
        Refuse("The certificate of " + Who(peer) + " (" + presented +
               ") is not the one the device announces (" + peer.announced +
               "): someone may be passing itself off as the device.");
    }
}

void CertificatePins::Verify(const Peer& peer, const std::string& presented) {
    // What a device announces is checked first: a server that answers for the device with
    // another certificate is not that device, whatever was pinned.
    VerifyAnnounced(peer, presented);
    const std::string server = peer.deviceId.empty() ? peer.hostPort : DeviceKey(peer.deviceId);
    if (!Check(server, presented)) {
        // Pinned takes the lock on its own; Check has already released it by this point.
        Refuse("The certificate of " + Who(peer) + " changed since it was first trusted (now " +
               presented + ", trusted " + Pinned(server) +
               "): the device was reset or someone is in between. If the device was reset, "
               "remove the line of " +
               server + " from " + m_file.string() + ".");
    }
}

std::string CertificatePins::Pinned(const std::string& hostPort) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_pins.find(hostPort);
    return it == m_pins.end() ? std::string() : it->second;
}

}  // namespace Vixora::RefCore
