// DeviceAddress: a file of a device named by its id, vx://DEVICE-ID/PATH, for the file commands.
#pragma once

#include <string>
#include <vector>

namespace Vixora::VXHost {

// The device id is everything between "vx://" and the next '/', the path the rest (always
// starting with '/'); both are percent-decoded, so that an id or a name with a '/' or a space
// can be written.
class DeviceAddress {
public:
    static bool IsDeviceUrl(const std::string& text);
    // Throws std::invalid_argument for an empty device id or a malformed percent escape.
    static DeviceAddress Parse(const std::string& url);

    std::string deviceId;
    std::string path;
};

// Replaces every vx:// URL among a command's words by its path and returns the device id they
// name. Throws std::invalid_argument when they name two devices, mix vx:// with http:// URLs, or
// none is given.
std::string ResolveDeviceUrls(std::vector<std::string>& words);

}  // namespace Vixora::VXHost
