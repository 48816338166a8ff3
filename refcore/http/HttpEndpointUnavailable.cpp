// The device's HTTP endpoint where the HTTP libraries are not built: never available.
#include "refcore/http/HttpEndpoint.h"

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

struct HttpEndpoint::Impl {};

bool HttpEndpoint::Available() {
    return false;
}

std::string HttpEndpoint::ServicePath(std::size_t index) {
    return "/services/dav/" + std::to_string(index);
}

HttpEndpoint::HttpEndpoint(std::uint16_t, const std::vector<Service>&, Credentials) {
    throw Core::VXCoreException(Core::ErrorCode::NotSupported,
                                vxrt::String(u"This build serves no HTTP."));
}

HttpEndpoint::~HttpEndpoint() = default;

std::uint16_t HttpEndpoint::Port() const {
    return 0;
}

std::u16string HttpEndpoint::ServiceUrl(std::size_t) const {
    return {};
}

}  // namespace Vixora::RefCore
