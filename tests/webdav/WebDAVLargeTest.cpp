// 4 GiB down and up between the core's DAV client and its WebDAV server over loopback HTTP with
// flat memory: both bodies stream. A program of its own (webdav_large_tests), built only where it
// runs at full speed: see tests/webdav/CMakeLists.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hostkit/LargeFileSupport.h"
#include "tests/refcore/BridgeTestSupport.h"
#include "tests/webdav/ServedFolder.h"

namespace Vixora::WebDAVTesting {
namespace {

namespace fs = std::filesystem;
using Vixora::Testing::PatternStream;
using Vixora::Testing::PeakResident;

constexpr std::uint64_t kSize = 4ull << 30;
constexpr std::uint64_t kAllowedGrowth = 8ull << 20;

TEST(WebDAVLargeTest, FourGibibytesDownAndUpOverHttpKeepMemoryFlat) {
    const fs::path root =
        fs::temp_directory_path() / ("vx-webdav-large-" + std::to_string(::getpid()));
    fs::create_directories(root);
    { std::ofstream(root / "sparse.bin", std::ios::binary); }
    fs::resize_file(root / "sparse.bin", kSize);  // a hole: quick to make, reads as zeros
    {
        ServedFolder share(root, "webdav-large-" + std::to_string(::getpid()));
        RefCoreTesting::HostCore client(u"webdav-large-client");
        client->Start();
        IDAVFileService* dav = CreateDACClient(Vx(share.Url()).get(), client.get(), nullptr);
        const std::uint64_t before = PeakResident(true);

        IStream* down = dav->DownloadFile(Vx("/sparse.bin"), 0, -1);
        std::vector<std::uint8_t> buffer(1 << 20);
        std::uint64_t total = 0;
        bool zeros = true;
        ULONG got = 0;
        while (SUCCEEDED(down->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)) &&
               got > 0) {
            total += got;
            zeros = zeros && buffer[0] == 0 &&
                    std::memcmp(buffer.data(), buffer.data() + 1, got - 1) == 0;
        }
        down->Release();
        EXPECT_EQ(total, kSize);
        EXPECT_TRUE(zeros);

        auto* up = new PatternStream(kSize);
        up->AddRef();  // ours after the upload takes the caller's reference
        dav->UploadFile(Vx("/uploaded.bin"), up);
        up->Release();

        const std::uint64_t after = PeakResident();
        EXPECT_LE(after - std::min(after, before), kAllowedGrowth)
            << "peak resident size grew by " << ((after - before) >> 10) << " KiB";
        RecordProperty("PeakResidentGrowthKiB",
                       std::to_string((after - std::min(after, before)) >> 10));

        EXPECT_EQ(fs::file_size(root / "uploaded.bin"), kSize);
        for (const std::uint64_t at : {std::uint64_t{0}, kSize / 2 + 7, kSize - 3}) {
            IStream* part = dav->DownloadFile(Vx("/uploaded.bin"), static_cast<long long>(at), 3);
            std::uint8_t bytes[3] = {};
            ULONG n = 0;
            ASSERT_EQ(part->Read(bytes, 3, &n), S_OK);
            part->Release();
            ASSERT_EQ(n, 3u);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(bytes[i], PatternStream::At(at + i)) << at + i;
            }
        }
        dav->Dispose();
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace Vixora::WebDAVTesting
