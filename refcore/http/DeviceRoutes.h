// The device's own exchanges over HTTP, below /vx/: ping, description, events, registrations and
// the registrar's listing, change subscriptions and the long poll that fetches changes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "refcore/INetworkPeer.h"
#include "refcore/http/HttpChangeQueues.h"
#include "refcore/http/HttpDigest.h"
#include "refcore/http/HttpExchange.h"

namespace Vixora::RefCore {

// Answers the requests whose path starts with kPrefix by calling the device (the peer) as the
// in-process network would. Bodies are DeviceWire documents; a failure answers the status of
// WebDAVStatus's table with the core's code and message in WebDAVStatus's error body. Only
// register and registered (a registered device's poll of the registrar's listing) need
// authentication: Digest against the registrar's own user name and password.
//
// Runs on the server's worker threads, several requests at once. It holds the peer weakly (a
// device that is gone answers DeviceUnreachable) and calls it with no lock held; its only state
// is the change queues, which lock themselves.
class DeviceRoutes final : public HttpRequestHandler {
public:
    static constexpr const char* kPrefix = "/vx/";
    // The largest request body a route reads.
    static constexpr std::size_t kMaxBody = 64 * 1024;

    // The user and password a registering device must prove; nullopt when the device runs no
    // registrar or has no credentials (the peer then says why it refuses).
    using Credentials = std::function<std::optional<std::pair<std::string, std::string>>()>;
    // The URL under which the device itself names the file service served at `path`
    // ("/services/dav/0"); nullopt when none is served there.
    using ServedUrl = std::function<std::optional<std::u16string>(const std::string& path)>;
    DeviceRoutes(std::weak_ptr<INetworkPeer> peer, ServedUrl served,
                 Credentials registrarCredentials, std::shared_ptr<HttpChangeQueues> changes);

    static bool Handles(const std::string& target);
    void Handle(HttpExchange& exchange) override;

private:
    std::shared_ptr<INetworkPeer> Peer() const;
    // The device's own URL of the file service that `url` names by its path, whatever host and
    // port it names; throws NotFound when none is served there.
    std::u16string OwnUrl(const std::u16string& url) const;
    // Subscriptions whose subscriber stopped polling end here, on a request's thread.
    void EndExpired();
    // Whether the request proves `account` (user, password) with Digest; answers 401 with the
    // challenges when it does not.
    bool Proven(HttpExchange& exchange, const std::pair<std::string, std::string>& account);
    void Register(HttpExchange& exchange, const std::string& body);
    // A registered device polls for the registrar's listing (same account as register).
    void ListRegistered(HttpExchange& exchange, const std::string& body);
    void Changes(HttpExchange& exchange, const std::string& query);

    const std::weak_ptr<INetworkPeer> m_peer;
    const ServedUrl m_served;
    const Credentials m_registrarCredentials;
    const std::shared_ptr<HttpChangeQueues> m_changes;
    const HttpDigest m_digest{"VXCore registrar"};
};

}  // namespace Vixora::RefCore
