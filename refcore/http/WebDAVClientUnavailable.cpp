// The core's DAV client over HTTP where the HTTP libraries are not built: every request fails.
#include "refcore/http/WebDAVClient.h"

namespace Vixora::RefCore {

struct WebDAVClient::Impl {};

bool WebDAVClient::IsHttpUrl(const std::u16string& text) {
    return text.rfind(u"http://", 0) == 0;
}

WebDAVClient::WebDAVClient(CredentialsSource, std::chrono::milliseconds,
                           const std::filesystem::path&) {}

WebDAVClient::~WebDAVClient() = default;

DAVResponse WebDAVClient::Send(const DAVRequest&, const Server&) {
    DAVResponse response;
    response.ok = false;
    response.code = Core::ErrorCode::NotSupported;
    response.message = u"This build has no HTTP client.";
    return response;
}

}  // namespace Vixora::RefCore
