// Two native hosts on the reference core, A serving a folder and B holding a DAV client of it,
// for the end-to-end benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "api/VXCoreInterop.h"

namespace Vixora::Bench {

// Host A serves a temporary folder through the host kit's FolderFileService (CreateDAVService);
// host B sees A (peer-to-peer mode) and holds CreateDACClient(A). The folder holds kBrowseUri,
// a folder of `browseFiles` small files, or else kDownloadUri (kFileSize bytes); the baselines
// reach the same files through Path().
//
// Ownership: the object owns both cores, the client, host A's file service and the folder: it
// disposes the client, stops and disposes the cores, then disposes the file service (which the
// DAV service serving it never does) and removes the folder when it goes.
class EndToEndHosts {
public:
    static constexpr std::uint64_t kFileSize = std::uint64_t{64} << 20;
    static constexpr const char* kDownloadUri = "/download.bin";
    static constexpr const char* kUploadUri = "/upload.bin";
    static constexpr const char* kBrowseUri = "/browse";

    explicit EndToEndHosts(int browseFiles = 0);
    ~EndToEndHosts();
    EndToEndHosts(const EndToEndHosts&) = delete;
    EndToEndHosts& operator=(const EndToEndHosts&) = delete;

    IDAVFileService* Client() const { return m_client; }
    // The file or folder that `uri` names, for the baselines.
    std::filesystem::path Path(const char* uri) const;
    // `uri` as a VXString, for the client's calls.
    static VXString Uri(const char* uri);

private:
    std::filesystem::path m_folder;
    IDAVFileService* m_files = nullptr;  // host A's; disposed after the cores
    IVXCore* m_coreA = nullptr;
    IVXCore* m_coreB = nullptr;
    IDAVFileService* m_client = nullptr;
};

}  // namespace Vixora::Bench
