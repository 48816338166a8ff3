// Where and how often a discovery agent announces: port, broadcast address, IPv6 group, interval.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vixora::RefCore {

struct DiscoverySettings {
    std::uint16_t port = 47806;
    // Where IPv4 announcements go. Empty: to the broadcast address of each interface that is up
    // and can broadcast (loopback aside), found again at each send so that an interface that
    // comes up later is reached; to 255.255.255.255 when there is none.
    std::string broadcastAddress;
    bool ipv6 = true;  // also link-local multicast
    std::string ipv6Group = "ff02::5658";
    std::chrono::milliseconds interval{5000};
    // At most this many devices are tracked at once; a new device beyond them is ignored until
    // one is lost, so that a flood of forged announcements cannot grow the table without end.
    std::size_t maxDevices = 1024;

    // The defaults, changed by VX_DISCOVERY_PORT (1 to 65535), VX_DISCOVERY_INTERVAL_MS (100 to
    // 600000), VX_DISCOVERY_BROADCAST (an IPv4 address) and VX_DISCOVERY_IPV6 ("0" turns IPv6
    // off, "1" on). A variable that is unset or holds anything else leaves its default.
    static DiscoverySettings FromEnvironment();
};

}  // namespace Vixora::RefCore
