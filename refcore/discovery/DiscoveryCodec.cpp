// Writes and reads the version-1 discovery datagram, field by field.
#include "refcore/discovery/DiscoveryCodec.h"

#include <limits>

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

using Core::ErrorCode;
using Core::VXCoreException;

namespace {

// Written as four raw bytes with no length prefix; Decode compares the first four bytes against
// it.
constexpr std::string_view kMagic = "VXDS";
// Bits 0 to 2 of the device flags byte; Decode rejects a byte with any other bit set.
constexpr std::uint8_t kKnownFlags = 0x07;

[[noreturn]] void Refuse(const char16_t* why) {
    throw VXCoreException(ErrorCode::InvalidArgument, vxrt::String(why));
}

// Digits and both letter cases of a to f pass, so "AB:cd:01" is accepted; spaces or any other
// character are not.
bool IsFingerprintChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':';
}

// Appends big-endian fields to a string.
class Writer {
public:
    void U8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    // Most significant byte first: 0x1234 becomes the bytes 0x12, 0x34; U32 and U64 build on this
    // by halves.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v >> 16));
        U16(static_cast<std::uint16_t>(v));
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v >> 32));
        U32(static_cast<std::uint32_t>(v));
    }
    // Keeps the two's-complement bits, so -1 is written as FF FF FF FF and Reader::I32 turns it
    // back into -1.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // Shared by strings and lists: the u16 prefix cannot hold more than 65535, so a larger size
    // throws instead of being truncated.
    void Count(std::size_t n) {
        if (n > std::numeric_limits<std::uint16_t>::max()) {
            Refuse(u"A discovery list or string has more than 65535 entries.");
        }
        U16(static_cast<std::uint16_t>(n));
    }
    // The length counts UTF-16 code units: u"ab" becomes 00 02 00 61 00 62.
    void Str(const std::u16string& s) {
        Count(s.size());
        for (char16_t unit : s) {
            U16(static_cast<std::uint16_t>(unit));
        }
    }
    void Raw(std::string_view bytes) { m_out.append(bytes); }
    std::string Take() { return std::move(m_out); }

private:
    std::string m_out;
};

// Reads big-endian fields from a view; the first read past the end fails and every later one
// fails too, so a caller checks Ok() once at the end.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_pos == m_in.size(); }
    void Fail() { m_ok = false; }

    std::uint8_t U8() {
        if (!Have(1)) {
            return 0;
        }
        return static_cast<std::uint8_t>(m_in[m_pos++]);
    }
    std::uint16_t U16() {
        // The high byte is read in its own statement so the two reads happen in order; as operands
        // of one | their order would be unsequenced.
        const auto hi = U8();
        return static_cast<std::uint16_t>((hi << 8) | U8());
    }
    std::uint32_t U32() {
        const std::uint32_t hi = U16();
        return (hi << 16) | U16();
    }
    std::uint64_t U64() {
        const std::uint64_t hi = U32();
        return (hi << 32) | U32();
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    // Returns an empty view on a short input; the view points into the input, so it lives only as
    // long as the caller's bytes.
    std::string_view Raw(std::size_t n) {
        if (!Have(n)) {
            return {};
        }
        const auto bytes = m_in.substr(m_pos, n);
        m_pos += n;
        return bytes;
    }
    std::u16string Str() {
        const std::size_t units = U16();
        // Checked before anything is allocated: a hostile count cannot reserve beyond the input.
        if (!Have(units * 2)) {
            return {};
        }
        std::u16string s(units, u'\0');
        for (auto& unit : s) {
            unit = static_cast<char16_t>(U16());
        }
        return s;
    }

private:
    // m_pos never passes the input's size, so the subtraction cannot wrap; once m_ok is false
    // nothing sets it true again.
    bool Have(std::size_t n) {
        if (!m_ok || m_in.size() - m_pos < n) {
            m_ok = false;
            return false;
        }
        return true;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace

std::string DiscoveryCodec::Encode(const DiscoveryMessage& message) {
    if (message.device.id.empty()) {
        Refuse(u"A discovery message needs a device id.");
    }
    if (message.intervalMs == 0 || message.intervalMs > kMaxIntervalMs) {
        Refuse(u"A discovery interval lies between 1 ms and one day.");
    }
    if (message.fingerprint.size() > kMaxFingerprint) {
        Refuse(u"A discovery fingerprint has at most 255 characters.");
    }
    for (char c : message.fingerprint) {
        if (!IsFingerprintChar(c)) {
            Refuse(u"A discovery fingerprint is hex digits and colons.");
        }
    }
    // The fixed part before the fingerprint is 25 bytes: 4 magic, version, kind, 8 instance, 4
    // sequence, 2 port, 4 interval and the fingerprint length.
    Writer w;
    w.Raw(kMagic);
    w.U8(kVersion);
    w.U8(static_cast<std::uint8_t>(message.kind));
    w.U64(message.instance);
    w.U32(message.sequence);
    w.U16(message.httpPort);
    w.U32(message.intervalMs);
    w.U8(static_cast<std::uint8_t>(message.fingerprint.size()));
    w.Raw(message.fingerprint);
    const DeviceRecord& d = message.device;
    w.Str(d.id);
    w.Str(d.name);
    w.I32(d.type);
    w.Str(d.status);
    w.Str(d.osVersion);
    // Bit 0 isPrimary, bit 1 broadcastDiscovery, bit 2 peerToPeer: a primary peer-to-peer device
    // writes 5.
    w.U8(static_cast<std::uint8_t>((d.isPrimary ? 1 : 0) | (d.broadcastDiscovery ? 2 : 0) |
                                   (d.peerToPeer ? 4 : 0)));
    w.Count(d.services.size());
    for (const auto& service : d.services) {
        w.I32(service.type);
        w.Str(service.url);
        w.Str(service.protocol);
    }
    w.Count(d.registrarIds.size());
    for (const auto& registrar : d.registrarIds) {
        w.Str(registrar);
    }
    w.I32(d.registrarPort);
    // The size is known only after every field is written, so an oversized message is built in
    // full and then refused.
    std::string bytes = w.Take();
    if (bytes.size() > kMaxBytes) {
        Refuse(u"The device's announcement does not fit in one discovery datagram.");
    }
    return bytes;
}

std::optional<DiscoveryMessage> DiscoveryCodec::Decode(std::string_view bytes) noexcept {
    // Everything below allocates at most the input's size again; only an allocation failure
    // could throw, and it is answered like a bad datagram.
    try {
        // Oversized input is rejected before any parsing, which keeps every later allocation
        // within the limit.
        if (bytes.size() > kMaxBytes) {
            return std::nullopt;
        }
        Reader r(bytes);
        // The || short-circuits, so the version byte is read only when the magic matches; a short
        // input yields an empty view, which never equals the magic.
        if (r.Raw(kMagic.size()) != kMagic || r.U8() != kVersion) {
            return std::nullopt;
        }
        DiscoveryMessage m;
        const auto kind = r.U8();
        // Only Hello, Answer and Bye (1 to 3) are accepted, so the cast below never makes an
        // unnamed Kind.
        if (kind < 1 || kind > 3) {
            return std::nullopt;
        }
        m.kind = static_cast<DiscoveryMessage::Kind>(kind);
        m.instance = r.U64();
        m.sequence = r.U32();
        m.httpPort = r.U16();
        m.intervalMs = r.U32();
        // The length byte is read first, as Raw's argument; up to 255 bytes are then taken raw.
        const auto fingerprint = r.Raw(r.U8());
        m.fingerprint.assign(fingerprint.begin(), fingerprint.end());
        DeviceRecord& d = m.device;
        d.id = r.Str();
        d.name = r.Str();
        d.type = r.I32();
        d.status = r.Str();
        d.osVersion = r.Str();
        const auto flags = r.U8();
        d.isPrimary = (flags & 1) != 0;
        d.broadcastDiscovery = (flags & 2) != 0;
        d.peerToPeer = (flags & 4) != 0;
        // Each entry takes at least 8 (service) or 2 (registrar) bytes, so a count that lies
        // ends at the input's end after a bounded number of entries.
        for (std::size_t n = r.U16(); n > 0 && r.Ok(); --n) {
            ServiceRecord service;
            service.type = r.I32();
            service.url = r.Str();
            service.protocol = r.Str();
            d.services.push_back(std::move(service));
        }
        for (std::size_t n = r.U16(); n > 0 && r.Ok(); --n) {
            d.registrarIds.push_back(r.Str());
        }
        d.registrarPort = r.I32();
        // Every field was read even after a failure, with zeros and empty strings in place; this
        // one check discards that result, rejects trailing bytes and repeats Encode's rules on
        // flags, id and interval.
        if (!r.Ok() || !r.AtEnd() || (flags & ~kKnownFlags) != 0 || d.id.empty() ||
            m.intervalMs == 0 || m.intervalMs > kMaxIntervalMs) {
            return std::nullopt;
        }
        for (char c : m.fingerprint) {
            if (!IsFingerprintChar(c)) {
                return std::nullopt;
            }
        }
        return m;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace Vixora::RefCore
