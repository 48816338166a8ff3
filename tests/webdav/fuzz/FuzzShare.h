// The WebDAV fuzz targets' share: a fresh host kit folder and a fresh handler for each input.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dav_host/DAVFileServiceNetPrxy.h"
#include "hostkit/FolderFileService.h"
#include "refcore/http/WebDAVHandler.h"

namespace Vixora::WebDAVFuzzing {

// The limits the targets serve with: those of a device, with deadlines short enough that an input
// that makes the server wait shows as slow instead of stalling the run.
inline RefCore::HttpLimits FuzzLimits() {
    RefCore::HttpLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(2000);
    limits.ioTimeout = std::chrono::milliseconds(2000);
    return limits;
}

// One temporary folder per process (removed at exit). Each input starts from the same tree
// (a.txt, d/b.txt, e/) and with a new handler, so that no lock or file of an earlier input changes
// what an input does: a finding replays alone.
class FuzzShare {
public:
    static constexpr const char* kPrefix = "/dav";

    static FuzzShare& Get() {
        static FuzzShare* share = [] {
            auto* s = new FuzzShare();
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(Get().m_root, ec);
            });
            return s;
        }();
        return *share;
    }

    // The folder as new, and a handler over a new folder service on it; the handler goes before
    // the service (Reset or the end of the process).
    RefCore::WebDAVHandler& Reset() {
        m_handler.reset();
        m_files.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
        std::filesystem::create_directories(m_root / "d");
        std::filesystem::create_directories(m_root / "e");
        std::ofstream(m_root / "a.txt", std::ios::binary) << "0123456789";
        std::ofstream(m_root / "d" / "b.txt", std::ios::binary) << "b";
        m_files.reset(HostKit::FolderFileService::Create(m_root));
        m_handler = std::make_unique<RefCore::WebDAVHandler>(
            std::vector<RefCore::WebDAVHandler::Mount>{RefCore::WebDAVHandler::Mount{
                kPrefix, vxrt::New<DAVHost::DAVFileServiceNetPrxy>(m_files.get(), false)}},
            FuzzLimits());
        return *m_handler;
    }

private:
    FuzzShare()
        : m_root(std::filesystem::temp_directory_path() /
                 ("vx-webdav-fuzz-" + std::to_string(::getpid()))) {}

    struct Disposer {
        void operator()(HostKit::FolderFileService* files) const { files->Dispose(); }
    };
    const std::filesystem::path m_root;
    std::unique_ptr<HostKit::FolderFileService, Disposer> m_files;
    std::unique_ptr<RefCore::WebDAVHandler> m_handler;  // after m_files: goes first
};

}  // namespace Vixora::WebDAVFuzzing
