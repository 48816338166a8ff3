// The fixture of the folder file service tests: a fresh folder in a sandbox, and helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "api/VXException.h"
#include "hostkit/DAVProperty.h"
#include "hostkit/FolderFileService.h"
#include "hostkit/HostKitError.h"
#include "hostkit/MemoryIStream.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora::HostKit::Testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Vixora::Testing::T;

inline Bytes BytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A sandbox folder holding `root` (served) and whatever a test puts beside it; removed at the
// end. `service` serves `root`.
class FolderTest : public Vixora::Testing::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        static std::atomic<unsigned> counter{0};
        std::random_device rd;
        sandbox = fs::temp_directory_path() /
                  ("vxhostkit-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        root = sandbox / "root";
        fs::create_directories(root);
        service = FolderFileService::Create(root);
    }
    void TearDown() override {
        if (service != nullptr) {
            service->Dispose();
        }
        std::error_code ec;
        fs::remove_all(sandbox, ec);
        BridgeTest::TearDown();
    }

    static VXString U(const std::u16string& s) { return VXString(T(s.c_str())); }

    static void Put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::optional<std::string> Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The code that `op` throws, or nullopt when it returns.
    static std::optional<VXErrorCode> CodeOf(const std::function<void()>& op,
                                             std::u16string* message = nullptr) {
        try {
            op();
        } catch (const VXException& e) {
            if (message != nullptr && e.GetDescription() != nullptr) {
                *message = reinterpret_cast<const char16_t*>(e.GetDescription());
            }
            return e.GetCode();
        }
        return std::nullopt;
    }

    // Runs `op`; a VXException fails the test with its message (gtest would only say that an
    // unknown exception escaped) and goes on to end the test.
    template <class Op>
    static auto Must(Op&& op) -> decltype(op()) {
        try {
            return op();
        } catch (const VXException& e) {
            std::string text;
            if (e.GetDescription() != nullptr) {
                HostKitError::Utf8(reinterpret_cast<const char16_t*>(e.GetDescription()), text);
            }
            ADD_FAILURE() << "VXException " << static_cast<int>(e.GetCode()) << ": " << text;
            throw;
        }
    }

    // Uploads `text` to `uri` through a memory stream.
    void Upload(const std::u16string& uri, const std::string& text) {
        auto* s = MemoryIStream::Create(BytesOf(text));
        // The stream is lent for the call: ours to release, whatever the service did.
        try {
            Must([&] { service->UploadFile(U(uri), s); });
        } catch (...) {
            s->Release();
            throw;
        }
        EXPECT_EQ(s->Release(), 0u) << "the stream is lent for the call";
    }
    // All bytes of a download.
    std::string Download(const std::u16string& uri, long long pos = 0, long long len = -1) {
        IStream* s = Must([&] { return service->DownloadFile(U(uri), pos, len); });
        std::string out;
        char buffer[7];  // small, so that reads loop
        ULONG got = 0;
        while (SUCCEEDED(s->Read(buffer, sizeof buffer, &got)) && got > 0) {
            out.append(buffer, got);
        }
        s->Release();
        return out;
    }

    fs::path sandbox;
    fs::path root;
    FolderFileService* service = nullptr;
};

}  // namespace Vixora::HostKit::Testing
