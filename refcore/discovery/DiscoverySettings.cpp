// Reads discovery settings from the environment, keeping the defaults for bad values.
#include "refcore/discovery/DiscoverySettings.h"

#include <cstdlib>
#include <string_view>

#include <boost/asio/ip/address_v4.hpp>

namespace Vixora::RefCore {

DiscoverySettings DiscoverySettings::FromEnvironment() {
    DiscoverySettings settings;
    if (const char* port = std::getenv("VX_DISCOVERY_PORT")) {
        // Digits only, no sign or blanks, 1 to 65535.
        const std::string_view text(port);
        unsigned long value = 0;
        bool ok = !text.empty() && text.size() <= 5;
        for (char c : text) {
            ok = ok && c >= '0' && c <= '9';
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (ok && value >= 1 && value <= 65535) {
            settings.port = static_cast<std::uint16_t>(value);
        }
    }
    if (const char* address = std::getenv("VX_DISCOVERY_BROADCAST")) {
        boost::system::error_code ec;
        const auto parsed = boost::asio::ip::make_address_v4(address, ec);
        if (!ec) {
            settings.broadcastAddress = parsed.to_string();
        }
    }
    if (const char* ipv6 = std::getenv("VX_DISCOVERY_IPV6")) {
        const std::string_view text(ipv6);
        if (text == "0") {
            settings.ipv6 = false;
        } else if (text == "1") {
            settings.ipv6 = true;
        }
    }
    return settings;
}

}  // namespace Vixora::RefCore
