// Reads discovery settings from the environment, keeping the defaults for bad values.
#include "refcore/discovery/DiscoverySettings.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include <boost/asio/ip/address_v4.hpp>

namespace Vixora::RefCore {

namespace {

// The variable's value when it holds digits only (no sign or blanks) between `low` and `high`.
std::optional<unsigned long> Number(const char* name, unsigned long low, unsigned long high) {
    const char* given = std::getenv(name);
    if (given == nullptr) {
        return std::nullopt;
    }
    const std::string_view text(given);
    unsigned long value = 0;
    // Six digits are enough for 600000, the largest bound passed, and keep value below one million
    // so it cannot overflow; "", "+80", " 80" and "1234567" all fail.
    bool ok = !text.empty() && text.size() <= 6;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        // value is still accumulated after a non-digit, but ok is then false and the result is
        // discarded.
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    // Bounds are inclusive: for the port, "65535" passes, while "65536" or "0" keeps the default.
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

DiscoverySettings DiscoverySettings::FromEnvironment() {
    DiscoverySettings settings;
    if (auto port = Number("VX_DISCOVERY_PORT", 1, 65535)) {
        settings.port = static_cast<std::uint16_t>(*port);
    }
    if (auto interval = Number("VX_DISCOVERY_INTERVAL_MS", 100, 600000)) {
        settings.interval = std::chrono::milliseconds(*interval);
    }
    if (const char* address = std::getenv("VX_DISCOVERY_BROADCAST")) {
        boost::system::error_code ec;
        // This overload reports a bad address in ec instead of throwing, and to_string stores the
        // parsed address in dotted form.
        const auto parsed = boost::asio::ip::make_address_v4(address, ec);
        if (!ec) {
            settings.broadcastAddress = parsed.to_string();
        }
    }
    if (const char* ipv6 = std::getenv("VX_DISCOVERY_IPV6")) {
        const std::string_view text(ipv6);
        // Only exactly "0" or "1" changes the default; "true" or "00" leave it.
        if (text == "0") {
            settings.ipv6 = false;
        } else if (text == "1") {
            settings.ipv6 = true;
        }
    }
    return settings;
}

}  // namespace Vixora::RefCore
