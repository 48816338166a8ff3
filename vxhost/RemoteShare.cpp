// Reaching a file service by URL.
#include "vxhost/RemoteShare.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "vxhost/AccountProvider.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

// Neither scheme is a prefix of the other, so the order of this list does not change which one
// matches.
constexpr std::string_view kSchemes[] = {"http://", "https://"};
constexpr char kServices[] = "/services/dav/";
constexpr char16_t kClientId[] = u"vxhost-remote";

// The length of the scheme `url` starts with, 0 for none of kSchemes.
std::size_t SchemeLength(const std::string& url) {
    for (const auto scheme : kSchemes) {
        if (url.starts_with(scheme)) {
            return scheme.size();
        }
    }
    return 0;
}

// Where the path of `url` starts (its size when it has none).
std::size_t PathStart(const std::string& url) {
    const std::size_t slash = url.find('/', SchemeLength(url));
    return slash == std::string::npos ? url.size() : slash;
}

// The length of the service root's path in `path`: "/services/dav/N/" at its start, else "/".
std::size_t RootLength(const std::string& path) {
    const std::string services = kServices;
    // `rfind` at position 0 is a starts-with test. At least one digit must follow, and then a '/'
    // or the end: "/services/dav/0/a" gives 16, while "/services/dav/x" falls back to 1.
    if (path.rfind(services, 0) == 0) {
        std::size_t end = services.size();
        while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) {
            ++end;
        }
        if (end > services.size() && (end == path.size() || path[end] == '/')) {
            return end + 1;
        }
    }
    return 1;
}

// Gives '7' as 7 and both 'B' and 'b' as 11; any non-hex character yields -1, which PathBelowRoot
// treats as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool RemoteShare::IsUrl(const std::string& text) {
    const std::size_t scheme = SchemeLength(text);
    return scheme > 0 && text.size() > scheme;
}

std::string RemoteShare::ServiceRoot(const std::string& url) {
    const std::size_t start = PathStart(url);
    const std::string path = start < url.size() ? url.substr(start) : "/";
    return url.substr(0, start) + path.substr(0, RootLength(path));
}

std::string RemoteShare::PathBelowRoot(const std::string& url) {
    const std::size_t start = PathStart(url);
    const std::string path = start < url.size() ? url.substr(start) : "/";
    const std::string below = path.substr(RootLength(path));
    std::string decoded = "/";
    // Only "%XX" is decoded, and the bytes go in raw, so "a%20b.txt" becomes "/a b.txt" and "%2F"
    // becomes a real '/'; '+' stays as it is.
    for (std::size_t i = 0; i < below.size(); ++i) {
        if (below[i] != '%') {
            decoded += below[i];
            continue;
        }
        // Both hex digits must exist: "%4" at the end of the text fails this test and throws.
        const int high = i + 2 < below.size() ? HexValue(below[i + 1]) : -1;
        const int low = i + 2 < below.size() ? HexValue(below[i + 2]) : -1;
        if (high < 0 || low < 0) {
            throw std::invalid_argument("a malformed percent escape in " + url);
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

void RemoteShare::StartDevice(StartupParams params, const std::optional<Account>& account) {
    if (account) {
        // The provider is kept in a member, and its raw pointer is handed to the device, so it
        // must stay alive until the device is gone.
        m_account = std::make_unique<AccountProvider>(account->user, account->password);
        params.credentialsProvider = m_account.get();
    }
    // `params` is a copy, so setting the credentials provider above never alters the caller's
    // parameters.
    m_device = std::make_unique<HostDevice>(params);
    (*m_device)->Start();
}

RemoteShare::RemoteShare(const std::string& serviceRoot, const std::optional<Account>& account) {
    StartupParams params;
    params.deviceID = VXString(reinterpret_cast<const VXChar*>(kClientId));
    params.deviceName = ToVX("vxhost");
    params.deviceType = DeviceType::Computer;
    StartDevice(params, account);
    const VXString id = ToVX(serviceRoot);
    // The service root string itself serves as the identifier the DAV client is created for.
    m_client.reset(CreateDACClient(id.get(), m_device->get(), nullptr));
}

RemoteShare::RemoteShare(const Device& device, const std::optional<Account>& account) {
    StartupParams params = HostDevice::DiscoveryParams(HostDevice::DefaultId("remote"), "vxhost");
    if (device.registrar) {
        // The registrar must be in the parameters before StartDevice, because the device is built
        // from them there.
        Registration::Into(params, *device.registrar);
    }
    StartDevice(params, account);
    if (device.registrar) {
        // The Registration lives only within this block, so its listener is removed before the
        // wait to see the device.
        Registration registration(*m_device);
        // A refusal and no answer both end here with AuthenticationFailed, which is why the
        // message names both causes.
        if (registration.Run(device.timeout) != Registration::Outcome::Registered) {
            const std::string message = "registration with " + device.registrar->Text() +
                                        " failed (wrong user name or password, or no master "
                                        "registrar answers there)";
            throw VXException(VXErrorCode::AuthenticationFailed, ToVX(message).get());
        }
    }
    if (!m_device->WaitToSee(Utf16(device.id), device.timeout)) {
        // "%g" prints the timeout in seconds without trailing zeros: 2500 ms gives "2.5" and 10000
        // ms gives "10".
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g",
                      static_cast<double>(device.timeout.count()) / 1000.0);
        throw VXException(
            VXErrorCode::DeviceUnreachable,
            ToVX("device " + device.id + " was not seen within " + seconds + " s").get());
    }
    m_client.reset(CreateDACClient(ToVX(device.id).get(), m_device->get(), nullptr));
}

RemoteShare::~RemoteShare() {
    // The client goes first because it was created on the device; the device then goes before the
    // account provider it asks for credentials.
    m_client.reset();
    m_device.reset();
}

std::string ResolveUrls(std::vector<std::string>& words) {
    std::string root;
    for (auto& word : words) {
        if (!RemoteShare::IsUrl(word)) {
            continue;
        }
        const std::string here = RemoteShare::ServiceRoot(word);
        // Words already rewritten stay rewritten when this throws on a second service.
        if (!root.empty() && here != root) {
            throw std::invalid_argument("the URLs name two services: " + root + " and " + here);
        }
        root = here;
        word = RemoteShare::PathBelowRoot(word);
    }
    if (root.empty()) {
        throw std::invalid_argument("no http:// or https:// URL names the service");
    }
    return root;
}

}  // namespace Vixora::VXHost
