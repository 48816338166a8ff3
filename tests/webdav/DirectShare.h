// A host kit folder served by the WebDAV handler and an HTTP server made directly, with limits of
// the test's choosing (a device always serves with the default ones).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "dav_host/DAVFileServiceNetPrxy.h"
#include "hostkit/FolderFileService.h"
#include "refcore/http/HttpServer.h"
#include "refcore/http/WebDAVHandler.h"

namespace Vixora::WebDAVTesting {

// Serves `folder` at http://127.0.0.1:Port()/dav/ on a free port. The server goes first, then the
// handler, then the folder service: members are declared in the opposite order.
class DirectShare {
public:
    static constexpr const char* kPrefix = "/dav";

    DirectShare(const std::filesystem::path& folder, const RefCore::HttpLimits& limits)
        : m_files(HostKit::FolderFileService::Create(folder)),
          m_handler({RefCore::WebDAVHandler::Mount{
                        kPrefix, vxrt::New<DAVHost::DAVFileServiceNetPrxy>(m_files.get(), false)}},
                    limits),
          m_server("127.0.0.1", 0, limits, m_handler) {}

    int Port() const { return m_server.Port(); }

private:
    struct Disposer {
        void operator()(HostKit::FolderFileService* files) const { files->Dispose(); }
    };
    std::unique_ptr<HostKit::FolderFileService, Disposer> m_files;
    RefCore::WebDAVHandler m_handler;
    RefCore::HttpServer m_server;
};

}  // namespace Vixora::WebDAVTesting
