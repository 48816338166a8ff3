// End to end: host B downloading from, uploading to and browsing host A's folder through the
// bridge and the reference core, beside the same file work done with system calls. The
// download and upload cases also report the peak resident size above the process's start
// (meaningful when the case runs alone in its process, as bench/run runs it).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "bench/EndToEndHosts.h"
#include "bench/PatternIStream.h"
#include "bench/ProcessMemory.h"

namespace {

using Vixora::Bench::EndToEndHosts;
using Vixora::Bench::PatternIStream;
using Vixora::Bench::ProcessMemory;

// The file size as a signed count, for comparing with byte totals and for SetBytesProcessed.
constexpr auto kFileSize = static_cast<std::int64_t>(EndToEndHosts::kFileSize);

void ChunkSizes(benchmark::internal::Benchmark* b) {
    // Chunk sizes go from 4 KiB to 4 MiB in steps of four: 4, 16, 64 and 256 KiB, then 1 and 4
    // MiB, with times in milliseconds.
    b->RangeMultiplier(4)->Range(4 << 10, 4 << 20)->Unit(benchmark::kMillisecond);
}

// A block of n bytes whose values follow a pattern that depends on position, for the write and
// upload cases.
std::vector<std::uint8_t> Block(std::size_t n) {
    std::vector<std::uint8_t> block(n);
    for (std::size_t i = 0; i < n; ++i) {
        block[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    }
    return block;
}

void Report(benchmark::State& state) {
    // Each iteration moves the whole file, so bytes processed is iterations times 64 MiB. The
    // counter subtracts the resident size that main noted at start.
    state.SetBytesProcessed(state.iterations() * kFileSize);
    state.counters["peak_resident_above_start"] =
        static_cast<double>(ProcessMemory::PeakResident() - ProcessMemory::StartResident());
}

void BM_E2E_FileRead(benchmark::State& state) {
    // Built with no browse files, so the folder holds the download file that this baseline and the
    // download case both read.
    const EndToEndHosts hosts;
    const auto path = hosts.Path(EndToEndHosts::kDownloadUri);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::int64_t total = 0;
        // Reads until read returns 0 at end of file or a negative error. In either case a total
        // short of the file size skips the case.
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            total += n;
        }
        ::close(fd);
        if (total != kFileSize) {
            state.SkipWithError("short read");
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_E2E_FileRead)->Apply(ChunkSizes);

void BM_E2E_Download(benchmark::State& state) {
    const EndToEndHosts hosts;
    const auto chunk = static_cast<ULONG>(state.range(0));
    std::vector<std::uint8_t> buffer(chunk);
    for (auto _ : state) {
        IStream* stream =
            hosts.Client()->DownloadFile(EndToEndHosts::Uri(EndToEndHosts::kDownloadUri), 0, -1);
        std::int64_t total = 0;
        ULONG n = 0;
        // Reading ends when Read reports anything but S_OK or gives no bytes. Release comes before
        // the total is checked, so the stream is let go on both paths.
        while (stream->Read(buffer.data(), chunk, &n) == S_OK && n > 0) {
            total += n;
        }
        stream->Release();
        if (total != kFileSize) {
            state.SkipWithError("short download");
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_E2E_Download)->Apply(ChunkSizes);

void BM_E2E_FileWrite(benchmark::State& state) {
    const EndToEndHosts hosts;
    const auto path = hosts.Path(EndToEndHosts::kUploadUri);
    const std::vector<std::uint8_t> block = Block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::int64_t total = 0;
        // Only whole blocks are written. Every chunk size divides 64 MiB, so the total lands
        // exactly on the file size (sixteen writes of 4 MiB). A short write stops the loop and
        // fails the check.
        while (total < kFileSize &&
               ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
            total += static_cast<std::int64_t>(block.size());
        }
        ::close(fd);
        if (total != kFileSize) {
            state.SkipWithError("short write");
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_E2E_FileWrite)->Apply(ChunkSizes);

// The host's stream gives the bytes in calls of the chunk size, as a host's file would.
void BM_E2E_Upload(benchmark::State& state) {
    const EndToEndHosts hosts;
    const auto path = hosts.Path(EndToEndHosts::kUploadUri);
    const std::vector<std::uint8_t> block = Block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // UploadFile takes over the caller's reference.
        hosts.Client()->UploadFile(EndToEndHosts::Uri(EndToEndHosts::kUploadUri),
                                   PatternIStream::Create(block, EndToEndHosts::kFileSize));
    }
    struct stat written {};
    // This is checked once, after all iterations: the last upload must have left a file of exactly
    // the file size at the path the baseline writes.
    if (::stat(path.c_str(), &written) != 0 || written.st_size != kFileSize) {
        state.SkipWithError("the upload did not arrive whole");
    }
    Report(state);
}
BENCHMARK(BM_E2E_Upload)->Apply(ChunkSizes);

void BM_E2E_ReadDir(benchmark::State& state) {
    const EndToEndHosts hosts(static_cast<int>(state.range(0)));
    const auto path = hosts.Path(EndToEndHosts::kBrowseUri);
    for (auto _ : state) {
        DIR* dir = ::opendir(path.c_str());
        std::int64_t files = 0;
        struct stat info {};
        ::fstat(::dirfd(dir), &info);
        while (const dirent* entry = ::readdir(dir)) {
            // Names starting with a dot are skipped, which drops the . and .. entries so the count
            // can match the files made.
            if (entry->d_name[0] == '.') {
                continue;
            }
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                ++files;
            }
            benchmark::DoNotOptimize(info.st_size);
        }
        ::closedir(dir);
        if (files != state.range(0)) {
            state.SkipWithError("files missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_E2E_ReadDir)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_E2E_Browse(benchmark::State& state) {
    const EndToEndHosts hosts(static_cast<int>(state.range(0)));
    const auto uri = EndToEndHosts::Uri(EndToEndHosts::kBrowseUri);
    for (auto _ : state) {
        Vixora::IDAVResource* folder = hosts.Client()->Browse(uri, 1);
        const auto children = folder->GetChildNodes();
        // children[0] is read only when the count already equals range(0), which is 1000, so it
        // exists. The first child must also carry properties.
        const bool whole =
            children.GetCount() == state.range(0) && children[0]->GetProperties().GetCount() > 0;
        // The folder is disposed before the check, so it is released on failure too.
        folder->Dispose();
        if (!whole) {
            state.SkipWithError("files or their properties missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_E2E_Browse)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
