// Trust-on-first-use certificate pins per host:port, kept in a file of lines.
#include "refcore/tls/CertificatePins.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "core/VXCoreException.h"
#include "refcore/tls/AtomicFile.h"

namespace Vixora::RefCore {

namespace fs = std::filesystem;
using Core::ErrorCode;
using Core::VXCoreException;

namespace {

bool IsFingerprint(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool IsHostPort(const std::string& text) {
    const auto colon = text.rfind(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
           text.find_first_of(" \t\r\n") == std::string::npos &&
           text.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

}  // namespace

CertificatePins::CertificatePins(fs::path file) : m_file(std::move(file)) {
    std::error_code ec;
    if (!fs::exists(m_file, ec)) {
        return;
    }
    std::istringstream lines(AtomicFile::Read(m_file));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty()) {
            continue;
        }
        std::istringstream fields(line);
        std::string hostPort, fingerprint, extra;
        fields >> hostPort >> fingerprint;
        if (!IsHostPort(hostPort) || !IsFingerprint(fingerprint) || (fields >> extra)) {
            throw VXCoreException(
                ErrorCode::InvalidArgument,
                vxrt::String::FromUtf8("The certificate pins in " + m_file.string() +
                                       " are damaged at line " + std::to_string(number) + "."));
        }
        m_pins[hostPort] = fingerprint;
    }
}

fs::path CertificatePins::DefaultFile() {
    const char* home = std::getenv("HOME");
    const fs::path base = home && *home ? fs::path(home) : fs::current_path();
    return base / ".vxcore" / kFileName;
}

std::string CertificatePins::Text() const {
    std::string text;
    for (const auto& [hostPort, fingerprint] : m_pins) {
        text += hostPort + " " + fingerprint + "\n";
    }
    return text;
}

bool CertificatePins::Check(const std::string& hostPort, const std::string& fingerprint) {
    std::lock_guard lock(m_Mutex);
    auto [it, added] = m_pins.emplace(hostPort, fingerprint);
    if (!added) {
        return it->second == fingerprint;
    }
    if (!IsHostPort(hostPort) || !IsFingerprint(fingerprint)) {
        m_pins.erase(it);
        throw VXCoreException(
            ErrorCode::InvalidArgument,
            vxrt::String::FromUtf8("No certificate pin can be kept for '" + hostPort + "'."));
    }
    try {
        AtomicFile::Write(m_file, Text());
    } catch (...) {
        m_pins.erase(it);
        throw;
    }
    return true;
}

std::string CertificatePins::Pinned(const std::string& hostPort) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_pins.find(hostPort);
    return it == m_pins.end() ? std::string() : it->second;
}

}  // namespace Vixora::RefCore
