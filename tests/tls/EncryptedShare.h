// A host kit folder served on one port over plain HTTP and TLS, with services of each kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dav_host/DAVFileServiceNetPrxy.h"
#include "hostkit/FolderFileService.h"
#include "refcore/http/HttpServer.h"
#include "refcore/http/WebDAVHandler.h"
#include "refcore/tls/DeviceIdentity.h"

namespace Vixora::Testing {

// Serves `folder` three ways on 127.0.0.1:`port` (0: a free port): /open as is, /secret over
// TLS only, /auth to the user "u" with the password "pw" (Digest, and Basic over TLS). Without
// an identity the port serves plain HTTP only. The server goes first, then the handler, then the
// folder service: members are declared in the opposite order.
class EncryptedShare {
public:
    EncryptedShare(const std::filesystem::path& folder,
                   std::shared_ptr<const RefCore::DeviceIdentity> identity,
                   const RefCore::HttpLimits& limits, std::uint16_t port = 0)
        : m_files(HostKit::FolderFileService::Create(folder)),
          m_handler(
              {Mount("/open", false, false), Mount("/secret", false, true),
               Mount("/auth", true, false)},
              limits,
              [] { return std::make_optional(std::pair<std::string, std::string>("u", "pw")); }),
          m_server("127.0.0.1", port, limits, m_handler, std::move(identity)) {}

    std::uint16_t Port() const { return m_server.Port(); }
    std::u16string Url(const std::string& scheme, const std::string& prefix) const {
        const std::string url = scheme + "://127.0.0.1:" + std::to_string(Port()) + prefix + "/";
        return std::u16string(url.begin(), url.end());
    }

private:
    RefCore::WebDAVHandler::Mount Mount(const char* prefix, bool auth, bool encryption) {
        return RefCore::WebDAVHandler::Mount{
            prefix, vxrt::New<DAVHost::DAVFileServiceNetPrxy>(m_files.get(), false), auth,
            encryption};
    }
    struct Disposer {
        void operator()(HostKit::FolderFileService* files) const { files->Dispose(); }
    };
    std::unique_ptr<HostKit::FolderFileService, Disposer> m_files;
    RefCore::WebDAVHandler m_handler;
    RefCore::HttpServer m_server;
};

}  // namespace Vixora::Testing
