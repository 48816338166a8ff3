// The device's HTTP endpoint where the HTTP libraries are not built: never available.
#include "refcore/http/HttpEndpoint.h"

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

// The struct is complete but empty, so the unique_ptr member can be destroyed; since the
// constructor always throws, no object ever holds one.
struct HttpEndpoint::Impl {};

bool HttpEndpoint::Available() {
    return false;
}

// This uses the same path scheme as the build that serves HTTP, so service paths agree whichever
// build runs.
std::string HttpEndpoint::ServicePath(std::size_t index) {
    return "/services/dav/" + std::to_string(index);
}

bool HttpEndpoint::EncryptionRequired() {
    return false;
}

std::string HttpEndpoint::DefaultAddress() {
    return "0.0.0.0";
}

HttpEndpoint::HttpEndpoint(std::string, std::uint16_t, const std::vector<Service>&,
                           std::weak_ptr<INetworkPeer>, Credentials, Credentials,
                           std::shared_ptr<const DeviceIdentity>) {
    // This always throws NotSupported, so Port, Changes and ServiceUrl below never run on a
    // constructed endpoint.
    throw Core::VXCoreException(Core::ErrorCode::NotSupported,
                                vxrt::String(u"This build serves no HTTP."));
}

HttpEndpoint::~HttpEndpoint() = default;

std::uint16_t HttpEndpoint::Port() const {
    return 0;
}

std::shared_ptr<HttpChangeQueues> HttpEndpoint::Changes() const {
    return nullptr;
}

std::u16string HttpEndpoint::ServiceUrl(std::size_t) const {
    return {};
}

}  // namespace Vixora::RefCore
