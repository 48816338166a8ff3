// Parsing vx://DEVICE-ID/PATH.
#include "vxhost/DeviceAddress.h"

#include <cctype>
#include <stdexcept>

#include "vxhost/RemoteShare.h"

namespace Vixora::VXHost {

namespace {

constexpr char kScheme[] = "vx://";
constexpr std::size_t kSchemeLength = sizeof kScheme - 1;

// Maps one hex digit to 0-15, letters in either case, and anything else to -1; the cast to
// unsigned char keeps tolower's argument in range for bytes above 127.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes %XX escapes; e.g. "a%2Fb": '2' gives 2 and 'F' gives 15, 2 * 16 + 15 = 47, '/', so
// "a/b". The error names the whole url, not just the part.
std::string Decode(const std::string& text, const std::string& url) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Needs two characters after the '%', so a trailing "%" or "%4" throws.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            throw std::invalid_argument("a malformed percent escape in " + url);
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

}  // namespace

bool DeviceAddress::IsDeviceUrl(const std::string& text) {
    // rfind from position 0 only tests for the prefix.
    return text.rfind(kScheme, 0) == 0;
}

// Skips the first kSchemeLength characters without looking at them, so callers test IsDeviceUrl
// first.
DeviceAddress DeviceAddress::Parse(const std::string& url) {
    const std::size_t slash = url.find('/', kSchemeLength);
    const std::string id = url.substr(
        kSchemeLength, slash == std::string::npos ? std::string::npos : slash - kSchemeLength);
    DeviceAddress address;
    address.deviceId = Decode(id, url);
    if (address.deviceId.empty()) {
        throw std::invalid_argument("no device id in " + url);
    }
    address.path = slash == std::string::npos ? "/" : Decode(url.substr(slash), url);
    return address;
}

std::string ResolveDeviceUrls(std::vector<std::string>& words) {
    std::string device;
    for (auto& word : words) {
        if (RemoteShare::IsUrl(word)) {
            throw std::invalid_argument("a command takes vx:// or http(s):// URLs, not both");
        }
        if (!DeviceAddress::IsDeviceUrl(word)) {
            continue;
        }
        DeviceAddress address = DeviceAddress::Parse(word);
        if (!device.empty() && address.deviceId != device) {
            throw std::invalid_argument("the URLs name two devices: " + device + " and " +
                                        address.deviceId);
        }
        device = address.deviceId;
        // The word is replaced in place, so the command then sees only the decoded path.
        word = address.path;
    }
    if (device.empty()) {
        throw std::invalid_argument("no vx:// URL names the device");
    }
    return device;
}

}  // namespace Vixora::VXHost
