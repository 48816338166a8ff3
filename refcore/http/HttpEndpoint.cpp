// The device's HTTP endpoint: a WebDAV handler for its file services behind an HTTP server.
#include "refcore/http/HttpEndpoint.h"

#include <boost/system/system_error.hpp>

#include "core/VXCoreException.h"
#include "refcore/http/HttpServer.h"
#include "refcore/http/WebDAVHandler.h"

namespace Vixora::RefCore {

// The handler is made first and goes last: the server's sessions call it until it stops.
struct HttpEndpoint::Impl {
    Impl(std::uint16_t port, std::vector<WebDAVHandler::Mount> mounts, Credentials credentials)
        : handler(std::move(mounts), limits, std::move(credentials)),
          server("127.0.0.1", port, limits, handler) {}
    HttpLimits limits;
    WebDAVHandler handler;
    HttpServer server;
};

bool HttpEndpoint::Available() {
    return true;
}

std::string HttpEndpoint::ServicePath(std::size_t index) {
    return "/services/dav/" + std::to_string(index);
}

HttpEndpoint::HttpEndpoint(std::uint16_t port, const std::vector<Service>& services,
                           Credentials credentials) {
    std::vector<WebDAVHandler::Mount> mounts;
    for (const auto& s : services) {
        mounts.push_back(WebDAVHandler::Mount{ServicePath(s.index), s.fileService, s.requiresAuth});
    }
    try {
        m_impl = std::make_unique<Impl>(port, std::move(mounts), std::move(credentials));
    } catch (const boost::system::system_error& e) {
        throw Core::VXCoreException(
            Core::ErrorCode::IOError,
            vxrt::String::FromUtf8("The listening port " + std::to_string(port) +
                                   " cannot be opened: " + e.code().message()));
    }
}

HttpEndpoint::~HttpEndpoint() = default;

std::uint16_t HttpEndpoint::Port() const {
    return m_impl->server.Port();
}

std::u16string HttpEndpoint::ServiceUrl(std::size_t index) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(Port()) + ServicePath(index) + "/";
    return std::u16string(vxrt::String::FromUtf8(url).View());
}

}  // namespace Vixora::RefCore
