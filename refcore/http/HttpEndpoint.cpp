// The device's HTTP endpoint: the device's own routes and a WebDAV handler for its file services
// behind one HTTP server.
#include "refcore/http/HttpEndpoint.h"

#include <cstdlib>
#include <set>
#include <string_view>

#include <boost/system/system_error.hpp>

#include "core/VXCoreException.h"
#include "refcore/http/DeviceRoutes.h"
#include "refcore/http/HttpServer.h"
#include "refcore/http/WebDAVHandler.h"

namespace Vixora::RefCore {

// The handlers are made first and go last: the server's sessions call them until it stops. The
// change queues are closed before the server stops, so that no long poll holds it up.
struct HttpEndpoint::Impl final : HttpRequestHandler {
    // Members are built in declaration order: limits comes before handler and server, which take
    // it, and server comes last because it starts accepting, so everything its sessions call must
    // exist first. The lambda given to routes uses served, encrypted, host and server, which are
    // ready only once construction ends.
    Impl(const std::string& address, std::uint16_t port, std::vector<WebDAVHandler::Mount> mounts,
         std::weak_ptr<INetworkPeer> peer, Credentials credentials,
         Credentials registrarCredentials, std::shared_ptr<const DeviceIdentity> identity)
        : changes(std::make_shared<HttpChangeQueues>()),
          served(ServedPaths(mounts)),
          encrypted(EncryptedPaths(mounts)),
          handler(std::move(mounts), limits, std::move(credentials)),
          routes(
              std::move(peer), [this](const std::string& path) { return UrlOf(path); },
              std::move(registrarCredentials), changes),
          host(HostOf(address)),
          server(address, port, limits, *this, std::move(identity)) {}
    ~Impl() override { changes->Close(); }

    // /vx/ to the device's routes, everything else to the WebDAV handler.
    void Handle(HttpExchange& exchange) override {
        // The whole request target, query included, is copied into a string for
        // DeviceRoutes::Handles to decide.
        if (DeviceRoutes::Handles(std::string(exchange.Request().target()))) {
            routes.Handle(exchange);
        } else {
            handler.Handle(exchange);
        }
    }

    // Every mount's prefix, in mount order; UrlOf answers only for exact matches among these.
    static std::vector<std::string> ServedPaths(const std::vector<WebDAVHandler::Mount>& mounts) {
        std::vector<std::string> paths;
        for (const auto& m : mounts) {
            paths.push_back(m.prefix);
        }
        return paths;
    }
    // Only the prefixes of mounts that require encryption; UrlAt uses this set to choose between
    // https and http.
    static std::set<std::string> EncryptedPaths(const std::vector<WebDAVHandler::Mount>& mounts) {
        std::set<std::string> paths;
        for (const auto& m : mounts) {
            if (m.requiresEncryption) {
                paths.insert(m.prefix);
            }
        }
        return paths;
    }
    // A server on every interface is reached on this machine through the loopback address.
    static std::string HostOf(const std::string& address) {
        // An empty address or either wildcard maps to IPv4 loopback, so "::" also gives 127.0.0.1.
        if (address.empty() || address == "0.0.0.0" || address == "::") {
            return "127.0.0.1";
        }
        return address.find(':') != std::string::npos ? "[" + address + "]" : address;
    }
    std::string UrlAt(const std::string& path) const {
        const char* scheme = encrypted.contains(path) ? "https://" : "http://";
        return scheme + host + ":" + std::to_string(server.Port()) + path + "/";
    }
    std::optional<std::u16string> UrlOf(const std::string& path) const {
        // Only a mount's exact path gets a URL; any other path, including one below a mount, gives
        // nullopt.
        for (const auto& p : served) {
            if (p == path) {
                return std::u16string(vxrt::String::FromUtf8(UrlAt(path)).View());
            }
        }
        return std::nullopt;
    }

    HttpLimits limits;
    std::shared_ptr<HttpChangeQueues> changes;
    std::vector<std::string> served;  // the mounts' paths
    std::set<std::string> encrypted;  // those of them served over TLS only
    WebDAVHandler handler;
    DeviceRoutes routes;
    const std::string host;  // named in the service URLs
    HttpServer server;
};

bool HttpEndpoint::Available() {
    return true;
}

bool HttpEndpoint::EncryptionRequired() {
    const char* value = std::getenv("VX_REQUIRE_ENCRYPTION");
    // Unset, empty or "0" gives false; any other value, even "false", gives true.
    return value && *value && std::string_view(value) != "0";
}

std::string HttpEndpoint::DefaultAddress() {
    const char* address = std::getenv("VX_HTTP_ADDRESS");
    // An unset or empty variable falls back to all interfaces.
    return address && *address ? address : "0.0.0.0";
}

std::string HttpEndpoint::ServicePath(std::size_t index) {
    return "/services/dav/" + std::to_string(index);
}

HttpEndpoint::HttpEndpoint(std::string address, std::uint16_t port,
                           const std::vector<Service>& services, std::weak_ptr<INetworkPeer> peer,
                           Credentials credentials, Credentials registrarCredentials,
                           std::shared_ptr<const DeviceIdentity> identity) {
    std::vector<WebDAVHandler::Mount> mounts;
    for (const auto& s : services) {
        // This is checked before any mount or socket is made, so a service that cannot be served
        // fails without opening the port.
        if (s.requiresEncryption && !identity) {
            throw Core::VXCoreException(
                Core::ErrorCode::InvalidArgument,
                vxrt::String::FromUtf8("The service " + std::to_string(s.index) +
                                       " requires encryption, but the device has no TLS "
                                       "identity."));
        }
        mounts.push_back(WebDAVHandler::Mount{ServicePath(s.index), s.fileService, s.requiresAuth,
                                              s.requiresEncryption});
    }
    // Only boost system errors from opening the port become IOError; a VXCoreException from the
    // TLS setup passes through unchanged.
    try {
        m_impl = std::make_unique<Impl>(address, port, std::move(mounts), std::move(peer),
                                        std::move(credentials), std::move(registrarCredentials),
                                        std::move(identity));
    } catch (const boost::system::system_error& e) {
        throw Core::VXCoreException(
            Core::ErrorCode::IOError,
            vxrt::String::FromUtf8("The listening port " + std::to_string(port) + " on " + address +
                                   " cannot be opened: " + e.code().message()));
    }
}

HttpEndpoint::~HttpEndpoint() = default;

std::uint16_t HttpEndpoint::Port() const {
    return m_impl->server.Port();
}

std::shared_ptr<HttpChangeQueues> HttpEndpoint::Changes() const {
    return m_impl->changes;
}

// Unlike UrlOf, this looks nothing up in the served paths: the URL follows from the index alone.
std::u16string HttpEndpoint::ServiceUrl(std::size_t index) const {
    return std::u16string(vxrt::String::FromUtf8(m_impl->UrlAt(ServicePath(index))).View());
}

}  // namespace Vixora::RefCore
