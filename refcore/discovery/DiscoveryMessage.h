// One datagram of LAN discovery: who sends it, why, and the sender's full announcement.
#pragma once

#include <cstdint>
#include <string>

#include "refcore/DeviceRecord.h"

namespace Vixora::RefCore {

// A plain value; DiscoveryCodec turns it into bytes and back.
struct DiscoveryMessage {
    // Hello: a periodic or changed announcement. Answer: the reply to a device heard for the
    // first time. Bye: the device leaves.
    enum class Kind : std::uint8_t { Hello = 1, Answer = 2, Bye = 3 };
    Kind kind = Kind::Hello;
    std::uint64_t instance = 0;       // random, new at each start of the device
    std::uint16_t httpPort = 0;       // the device's HTTP endpoint port, 0 when none
    std::uint32_t intervalMs = 5000;  // the sender's announcement interval
    std::string fingerprint;          // certificate fingerprint (hex), empty when none
    DeviceRecord device;              // the full announcement
    // Counts the datagrams of one instance (the agent sets it): a receiver that hears one
    // datagram twice (over IPv4 and IPv6, or on two interfaces) handles it once.
    std::uint32_t sequence = 0;

    friend bool operator==(const DiscoveryMessage&, const DiscoveryMessage&) = default;
};

}  // namespace Vixora::RefCore
