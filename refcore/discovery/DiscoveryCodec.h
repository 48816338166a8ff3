// The wire format of discovery datagrams: DiscoveryMessage to bytes and back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "refcore/discovery/DiscoveryMessage.h"

namespace Vixora::RefCore {

// Format version 1, all integers big-endian:
//   magic "VXDS" (4 bytes), version (u8 = 1), kind (u8: 1 Hello, 2 Answer, 3 Bye),
//   instance (u64), sequence (u32), httpPort (u16), intervalMs (u32, 1 to 86 400 000),
//   fingerprint (u8 length, then that many characters, each a hex digit or ':'),
//   device: id (str, not empty), name (str), type (i32), status (str), osVersion (str),
//   flags (u8: bit 0 isPrimary, bit 1 broadcastDiscovery, bit 2 peerToPeer; others 0),
//   services (u16 count, then per service: type (i32), url (str), protocol (str)),
//   registrarIds (u16 count, then a str each), registrarPort (i32).
// A str is a u16 count of UTF-16 code units followed by the units (u16 each). Nothing follows
// the last field. A datagram is at most kMaxBytes long.
//
// Stateless; both members may be called from any thread.
class DiscoveryCodec {
public:
    static constexpr std::size_t kMaxBytes = 8192;
    static constexpr std::uint8_t kVersion = 1;
    static constexpr std::uint32_t kMaxIntervalMs = 86'400'000;
    static constexpr std::size_t kMaxFingerprint = 255;

    // Throws VXCoreException InvalidArgument when the message would exceed kMaxBytes, or when a
    // field cannot be written (empty device id, a fingerprint that is too long or not hex, an
    // interval outside 1 ms to one day, a string or list beyond 65 535 entries), so that every
    // datagram it makes is one that Decode accepts.
    static std::string Encode(const DiscoveryMessage& message);
    // The message in `bytes`, or nullopt when they are not exactly one valid version-1 message
    // (truncated, oversized, wrong magic or version, unknown kind or flags, lengths beyond the
    // end, trailing bytes). Never throws and never reads outside `bytes`.
    static std::optional<DiscoveryMessage> Decode(std::string_view bytes) noexcept;
};

}  // namespace Vixora::RefCore
