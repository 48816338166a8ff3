// Setting up and ending the two hosts of the end-to-end benchmarks.
#include "bench/EndToEndHosts.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "hostkit/FolderFileService.h"

namespace Vixora::Bench {
namespace {

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// VXString copies the units, so the returned string does not depend on s outliving it.
VXString Text(const std::u16string& s) {
    return VXString(reinterpret_cast<const VXChar*>(s.c_str()));
}

// Writes `size` bytes of a pattern to `path` in chunks of at most 1 MiB, so that making the file
// takes no memory of its size.
void WriteFile(const std::filesystem::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::vector<unsigned char> chunk(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<unsigned char>(i * 7 + i / 4093);
    }
    for (std::uint64_t done = 0; done < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - done));
        // A short or failed write closes the descriptor before throwing.
        if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
        done += n;
    }
    ::close(fd);
}

IVXCore* StartedCore(const std::u16string& id, IVXService* service) {
    StartupParams params;
    params.deviceID = Text(id);
    params.deviceName = Text(u"bench host");
    params.deviceType = DeviceType::Computer;
    if (service != nullptr) {
        // Only host A passes a service; host B starts with none.
        params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
            new IVXService* [1] { service }, 1));
    }
    IVXCore* core = CreateVXCore(params);
    core->EnableP2PMode(true);
    core->Start();
    return core;
}

}  // namespace

EndToEndHosts::EndToEndHosts(int browseFiles) {
    static std::atomic<int> counter{0};
    // The process id and a per-process counter make the tag unique. Folders and device ids of
    // objects alive at the same time, or of benchmark processes running side by side, therefore do
    // not collide.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    m_folder = std::filesystem::temp_directory_path() / ("vx_bench-" + tag);
    // The browse folder is always made. The 64 MiB file is written only when there are no browse
    // files, so the browse cases skip writing it.
    std::filesystem::create_directories(m_folder / "browse");
    if (browseFiles == 0) {
        WriteFile(Path(kDownloadUri), kFileSize);
    }
    for (int i = 0; i < browseFiles; ++i) {
        WriteFile(m_folder / "browse" / ("file-" + std::to_string(i) + ".txt"), 100);
    }
    const std::u16string idA = Wide("bench-host-a-" + tag);
    m_files = HostKit::FolderFileService::Create(m_folder);
    m_coreA = StartedCore(idA, CreateDAVService(m_files));
    m_coreB = StartedCore(Wide("bench-host-b-" + tag), nullptr);
    // The temporary VXString lives until the call ends, so the id pointer stays valid while
    // CreateDACClient reads it.
    m_client = CreateDACClient(Text(idA).get(), m_coreB, nullptr);
}

EndToEndHosts::~EndToEndHosts() {
    m_client->Dispose();
    // The cores go in reverse order of creation, after the client and before the file service.
    for (IVXCore* core : {m_coreB, m_coreA}) {
        core->Stop();
        core->Dispose();
    }
    m_files->Dispose();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::filesystem::path EndToEndHosts::Path(const char* uri) const {
    // The leading slash is dropped because joining an absolute path with / would replace m_folder
    // instead of going under it.
    return m_folder / std::string(uri).substr(1);
}

VXString EndToEndHosts::Uri(const char* uri) {
    return Text(Wide(uri));
}

}  // namespace Vixora::Bench
