// Printing devices, their kinds and states, and times.
#include "vxhost/DeviceText.h"

#include <cstdio>
#include <ctime>

#include "vxhost/Text.h"

namespace Vixora::VXHost {

// Each enumerator returns inside the switch; the return after it covers values cast from integers
// outside the enum.
const char* DeviceTypeName(DeviceType type) {
    switch (type) {
        case DeviceType::Unknown:
            return "unknown";
        case DeviceType::Computer:
            return "computer";
        case DeviceType::Phone:
            return "phone";
        case DeviceType::Tablet:
            return "tablet";
        case DeviceType::Server:
            return "server";
    }
    return "unknown";
}

const char* ConnectionStateName(ConnectionState state) {
    switch (state) {
        case ConnectionState::Disconnected:
            return "disconnected";
        case ConnectionState::Connecting:
            return "connecting";
        case ConnectionState::Connected:
            return "connected";
        case ConnectionState::Unknown:
            return "unknown";
    }
    return "unknown";
}

// A value not listed here gives "unknown", a name this switch never returns otherwise.
const char* ServiceTypeName(ServiceType type) {
    switch (type) {
        case ServiceType::None:
            return "none";
        case ServiceType::Info:
            return "info";
        case ServiceType::FileService:
            return "file";
        case ServiceType::Notifier:
            return "notifier";
        case ServiceType::MediaServer:
            return "media";
        case ServiceType::Custom:
            return "custom";
    }
    return "unknown";
}

// E.g. id vxhost-office, name Office, a server, no state heard, info and file services gives:
// vxhost-office  "Office"  server  unknown  info,file; services keep the spec's order.
std::string DescribeDevice(const DeviceSpec& device, std::optional<ConnectionState> state) {
    std::string services;
    for (int i = 0; i < device.services.GetCount(); ++i) {
        if (!services.empty()) {
            services += ',';
        }
        services += ServiceTypeName(device.services[i].type);
    }
    return Utf8(device.id) + "  \"" + Utf8(device.name) + "\"  " + DeviceTypeName(device.type) +
           "  " + (state ? ConnectionStateName(*state) : "unknown") + "  " +
           (services.empty() ? "-" : services);
}

std::string Timestamp(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    // floor, not truncation, keeps the milliseconds in 0-999: 1500 ms gives 1 s and 500 ms, and
    // -250 ms gives -1 s and 750 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    // gmtime_r is the POSIX reentrant form, so listeners on different core threads do not share
    // one static tm.
    gmtime_r(&whole, &utc);
    char text[128];
    // tm_year counts from 1900 and tm_mon from 0, hence the two adjustments.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace Vixora::VXHost
