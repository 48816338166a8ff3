// 2 GiB down and up through a folder file service with flat memory: the bytes flow in chunks.
// A program of its own (hostkit_large_tests), built only where it runs at full speed: see
// tests/hostkit/CMakeLists.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/hostkit/FolderTest.h"
#include "tests/hostkit/LargeFileSupport.h"

namespace Vixora::HostKit::Testing {
namespace {

using Vixora::Testing::PatternStream;
using Vixora::Testing::PeakResident;

constexpr std::uint64_t kSize = 2ull << 30;
constexpr std::uint64_t kAllowedGrowth = 8ull << 20;

using LargeFileMemoryTest = FolderTest;

TEST_F(LargeFileMemoryTest, TwoGibibytesDownAndUpKeepMemoryFlat) {
    { std::ofstream(root / "sparse.bin", std::ios::binary); }
    fs::resize_file(root / "sparse.bin", kSize);  // a hole: quick to make, reads as zeros
    const std::uint64_t before = PeakResident(true);

    // Download: every byte through Read, in 1 MiB requests.
    IStream* down = service->DownloadFile(U(u"/sparse.bin"), 0, -1);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t total = 0;
    bool zeros = true;
    ULONG got = 0;
    while (SUCCEEDED(down->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)) &&
           got > 0) {
        total += got;
        zeros =
            zeros && buffer[0] == 0 && std::memcmp(buffer.data(), buffer.data() + 1, got - 1) == 0;
    }
    down->Release();
    EXPECT_EQ(total, kSize);
    EXPECT_TRUE(zeros);

    // Upload: a stream that makes its bytes as they are read, written to the file in chunks.
    auto* up = new PatternStream(kSize);
    service->UploadFile(U(u"/uploaded.bin"), up);  // lent for the call
    EXPECT_GE(up->reads, static_cast<int>(kSize >> 20)) << "read in chunks of at most 1 MiB";
    up->Release();

    const std::uint64_t after = PeakResident();
    EXPECT_LE(after - std::min(after, before), kAllowedGrowth)
        << "peak resident size grew by " << ((after - before) >> 10) << " KiB";
    RecordProperty("PeakResidentGrowthKiB",
                   std::to_string((after - std::min(after, before)) >> 10));

    EXPECT_EQ(fs::file_size(root / "uploaded.bin"), kSize);
    for (const std::uint64_t at :
         {std::uint64_t{0}, std::uint64_t{12345}, kSize / 2 + 7, kSize - 3}) {
        const std::string bytes = Download(u"/uploaded.bin", static_cast<long long>(at), 3);
        ASSERT_EQ(bytes.size(), std::min<std::uint64_t>(3, kSize - at));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[i]), PatternStream::At(at + i)) << at + i;
        }
    }
}

}  // namespace
}  // namespace Vixora::HostKit::Testing
