// A device's HTTP endpoint: the WebDAV server for the file services it serves, on one port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/IDAVFileService.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

// Built only where the HTTP libraries are (not in the 32-bit build); elsewhere Available() is
// false and a device keeps its listening port for the in-process registrar alone. Hides the
// server's libraries from the device's code.
class HttpEndpoint {
public:
    struct Service {
        std::size_t index;  // position in the startup parameters' services
        vxrt::Ref<Core::IDAVFileService> fileService;
        bool requiresAuth = false;  // Digest authentication with `credentials`
    };
    // The user and password that requests to services requiring authentication must prove;
    // asked for each such request on the server's threads, with no lock held.
    using Credentials = std::function<std::optional<std::pair<std::string, std::string>>()>;
    static bool Available();
    // Serves `services` on 127.0.0.1:`port` (0 picks a free port). Throws VXCoreException
    // IOError when the port cannot be opened.
    HttpEndpoint(std::uint16_t port, const std::vector<Service>& services,
                 Credentials credentials = {});
    // Stops serving: closes every connection and waits for the requests under way.
    ~HttpEndpoint();
    HttpEndpoint(const HttpEndpoint&) = delete;
    HttpEndpoint& operator=(const HttpEndpoint&) = delete;

    std::uint16_t Port() const;
    // Where the service at position `index` of the startup services is reached.
    std::u16string ServiceUrl(std::size_t index) const;
    // The path below which that service's files appear.
    static std::string ServicePath(std::size_t index);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vixora::RefCore
