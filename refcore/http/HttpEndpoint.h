// A device's HTTP endpoint: the WebDAV server for the file services it serves and the device's own
// exchanges (/vx/), on one port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/IDAVFileService.h"
#include "refcore/INetworkPeer.h"
#include "refcore/http/HttpChangeQueues.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

class DeviceIdentity;

// Built only where the HTTP libraries are (not in the 32-bit build); elsewhere Available() is
// false and a device keeps its listening port for the in-process registrar alone. Hides the
// server's libraries from the device's code.
class HttpEndpoint {
public:
    struct Service {
        std::size_t index;  // position in the startup parameters' services
        vxrt::Ref<Core::IDAVFileService> fileService;
        bool requiresAuth = false;  // Digest authentication with `credentials`
        // Reached over TLS only (an https:// URL); plain HTTP requests are answered 403. Needs
        // the endpoint's identity.
        bool requiresEncryption = false;
    };
    // The user and password that requests to services requiring authentication must prove;
    // asked for each such request on the server's threads, with no lock held.
    using Credentials = std::function<std::optional<std::pair<std::string, std::string>>()>;
    static bool Available();
    // The address a device's endpoint listens on: VX_HTTP_ADDRESS when set, else "0.0.0.0" (all
    // interfaces).
    static std::string DefaultAddress();
    // Whether the process's devices serve their file services over TLS only:
    // VX_REQUIRE_ENCRYPTION set to anything but "" or "0".
    static bool EncryptionRequired();
    // Serves `services` and the routes of `peer` (refcore/http/DeviceRoutes.h) on
    // `address`:`port` (0 picks a free port). `registrarCredentials` are the user and password
    // that a device registering with this one must prove. Throws VXCoreException IOError when
    // the port cannot be opened. With `identity`, the same port also serves TLS with the
    // device's certificate (the client's first bytes choose); without it, a service that
    // requires encryption is refused with InvalidArgument.
    HttpEndpoint(std::string address, std::uint16_t port, const std::vector<Service>& services,
                 std::weak_ptr<INetworkPeer> peer, Credentials credentials = {},
                 Credentials registrarCredentials = {},
                 std::shared_ptr<const DeviceIdentity> identity = nullptr);
    // Stops serving: closes every connection and waits for the requests under way.
    ~HttpEndpoint();
    HttpEndpoint(const HttpEndpoint&) = delete;
    HttpEndpoint& operator=(const HttpEndpoint&) = delete;

    std::uint16_t Port() const;
    // The changes waiting for the devices that subscribed over HTTP: the device queues there the
    // changes of those subscribers (HttpChangeQueues::Queue). Shared so that a device may queue
    // without keeping the endpoint; closed when the endpoint goes.
    std::shared_ptr<HttpChangeQueues> Changes() const;
    // Where the service at position `index` of the startup services is reached: on the bound
    // address, or 127.0.0.1 when the endpoint listens on all interfaces.
    std::u16string ServiceUrl(std::size_t index) const;
    // The path below which that service's files appear.
    static std::string ServicePath(std::size_t index);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vixora::RefCore
