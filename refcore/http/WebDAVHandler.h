// The WebDAV server's request handling over core file services (RFC 4918 on RFC 9110).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/IDAVFileService.h"
#include "refcore/http/HttpDigest.h"
#include "refcore/http/HttpExchange.h"
#include "refcore/http/HttpLimits.h"
#include "refcore/http/WebDAVLocks.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

// Serves each file service below its path prefix ("/services/dav/0": the service's URI "/a/b"
// is reached at "/services/dav/0/a/b"). Runs on the sessions' worker threads, several requests
// at once: it keeps no state of its own but the lock tables, which lock themselves, and calls
// the file services (which are thread-safe, as the core requires of them) with no lock held.
//
// Every method of RFC 4918's class 1 and 2 is answered: OPTIONS, PROPFIND, PROPPATCH, MKCOL,
// GET, HEAD, PUT (with Content-Range as a partial upload), DELETE, COPY, MOVE, LOCK, UNLOCK. A
// failure of the file service answers the status of WebDAVStatus's table with the core's code
// and message in the body.
class WebDAVHandler final : public HttpRequestHandler {
public:
    struct Mount {
        std::string prefix;  // no trailing slash
        vxrt::Ref<Core::IDAVFileService> service;
        bool requiresAuth = false;  // Digest authentication against `credentials`
        // Plain HTTP requests are answered 403: the service is reached over TLS only.
        bool requiresEncryption = false;
    };
    // The user and password a request to a mount that requires authentication must prove (a
    // host call, made with no lock held); nullopt refuses every such request.
    using Credentials = std::function<std::optional<std::pair<std::string, std::string>>()>;
    WebDAVHandler(std::vector<Mount> mounts, const HttpLimits& limits,
                  Credentials credentials = {});
    ~WebDAVHandler() override;

    void Handle(HttpExchange& exchange) override;

private:
    struct MountState;
    class Request;

    // Whether the request proves the credentials (Digest; over TLS also Basic); answers 401
    // with the challenges if not.
    bool Authenticate(HttpExchange& exchange);

    std::vector<std::unique_ptr<MountState>> m_mounts;
    const HttpLimits m_limits;
    const Credentials m_credentials;
    const HttpDigest m_digest{"VXCore"};
};

}  // namespace Vixora::RefCore
