// Tests of the memory IStream that hosts reuse.
#include "hostkit/MemoryIStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Vixora::HostKit {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Wraps a signed offset in the LARGE_INTEGER that Seek takes; negative values let the seek table
// move backwards and before the start.
LARGE_INTEGER Move(std::int64_t n) {
    LARGE_INTEGER m{};
    m.QuadPart = n;
    return m;
}

// Wraps an unsigned size in the ULARGE_INTEGER that SetSize, LockRegion and CopyTo take; the seek
// test also uses it to preset Seek's output to 99.
ULARGE_INTEGER Size(std::uint64_t n) {
    ULARGE_INTEGER s{};
    s.QuadPart = n;
    return s;
}

// A stream with one reference that the fixture gives back; each test must leave it at one.
class MemoryIStreamTest : public ::testing::Test {
protected:
    // Create hands back a stream holding one reference, which the fixture owns until TearDown.
    void Open(ByteVector bytes = {}) { m_s = MemoryIStream::Create(std::move(bytes)); }
    // Release returning zero proves that every AddRef and QueryInterface in the test was balanced;
    // a test that never called Open skips the check.
    void TearDown() override {
        if (m_s != nullptr) {
            EXPECT_EQ(m_s->Release(), 0u);
        }
    }

    // A zero move from STREAM_SEEK_CUR reads the position through the output argument without
    // changing it.
    std::uint64_t Position() {
        ULARGE_INTEGER p{};
        EXPECT_EQ(m_s->Seek(Move(0), STREAM_SEEK_CUR, &p), S_OK);
        return p.QuadPart;
    }

    // Shrinks the vector to the count Read reported, so a read cut short at the end shows as fewer
    // bytes while Read still returns S_OK.
    ByteVector ReadAll(ULONG n) {
        ByteVector out(n);
        ULONG got = 0;
        EXPECT_EQ(m_s->Read(out.data(), n, &got), S_OK);
        out.resize(got);
        return out;
    }

    MemoryIStream* m_s = nullptr;
};

TEST_F(MemoryIStreamTest, ReferenceCountingAndQueryInterface) {
    Open();
    EXPECT_EQ(m_s->AddRef(), 2u);
    EXPECT_EQ(m_s->Release(), 1u);
    // Each successful QueryInterface adds a reference, so each is balanced by a Release back to
    // one; all three IIDs must give the same IStream pointer.
    for (const IID& iid : {IID_IUnknown, IID_ISequentialStream, IID_IStream}) {
        void* out = nullptr;
        ASSERT_EQ(m_s->QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IStream*>(m_s));
        EXPECT_EQ(m_s->Release(), 1u);
    }
    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Starts non-null so the check below shows that a refused interface clears the output.
    void* out = m_s;
    EXPECT_EQ(m_s->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_s->QueryInterface(IID_IStream, nullptr), E_POINTER);
}

TEST_F(MemoryIStreamTest, ReadsStopAtTheEnd) {
    Open({1, 2, 3, 4, 5});
    EXPECT_EQ(ReadAll(3), (ByteVector{1, 2, 3}));
    EXPECT_EQ(ReadAll(10), (ByteVector{4, 5}));
    // At the end Read succeeds with zero bytes instead of failing; a null buffer is accepted only
    // when no bytes are asked for.
    EXPECT_EQ(ReadAll(10), ByteVector{});
    EXPECT_EQ(m_s->Read(nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(m_s->Read(nullptr, 1, nullptr), E_POINTER);
}

TEST_F(MemoryIStreamTest, WritesOverwriteAndGrowAGapReadsAsZeros) {
    Open({1, 2, 3});
    const std::uint8_t data[] = {7, 8};
    ULONG written = 0;
    ASSERT_EQ(m_s->Seek(Move(2), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_s->Write(data, 2, &written), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(m_s->Bytes(), (ByteVector{1, 2, 7, 8}));
    // Two past the end of four bytes is offset 6, so writing one byte there fills offsets 4 and 5
    // with zeros.
    ASSERT_EQ(m_s->Seek(Move(2), STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(m_s->Write(data, 1, nullptr), S_OK);
    EXPECT_EQ(m_s->Bytes(), (ByteVector{1, 2, 7, 8, 0, 0, 7}));
    // A zero-byte write beyond the end changes nothing.
    ASSERT_EQ(m_s->Seek(Move(20), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_s->Write(nullptr, 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(m_s->Bytes().size(), 7u);
    EXPECT_EQ(m_s->Write(nullptr, 1, nullptr), E_POINTER);
}

TEST_F(MemoryIStreamTest, SeekFromEachOriginAndRefuseWhatLiesBeforeTheStart) {
    struct Row {
        std::int64_t move;
        DWORD origin;
        HRESULT hr;
        std::uint64_t expected;  // the position afterwards
    };
    // Every row starts at offset 4 in ten bytes: -4 from the end gives 6 and 5 from the end gives
    // 15, past the end but allowed. Moves before the start, the INT64 extremes and the unknown
    // origin 3 are refused and leave the position at 4.
    const Row rows[] = {
        {3, STREAM_SEEK_SET, S_OK, 3},
        {-2, STREAM_SEEK_CUR, S_OK, 2},
        {-4, STREAM_SEEK_END, S_OK, 6},
        {5, STREAM_SEEK_END, S_OK, 15},
        {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
        {-5, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {INT64_MIN, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
        {INT64_MAX, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {0, 3, STG_E_INVALIDFUNCTION, 4},
    };
    Open(ByteVector(10, 1));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.move) + " from " + std::to_string(row.origin));
        ASSERT_EQ(m_s->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
        ULARGE_INTEGER p = Size(99);
        EXPECT_EQ(m_s->Seek(Move(row.move), row.origin, &p), row.hr);
        // The output argument is written only on success, so a refused seek must leave the 99 in
        // it.
        EXPECT_EQ(p.QuadPart, row.hr == S_OK ? row.expected : 99u);
        EXPECT_EQ(Position(), row.expected);
    }
}

TEST_F(MemoryIStreamTest, SetSizeTruncatesOrExtendsAndLeavesThePosition) {
    Open({1, 2, 3, 4, 5});
    ASSERT_EQ(m_s->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
    // Truncating to two bytes leaves the position at 4, now past the end.
    ASSERT_EQ(m_s->SetSize(Size(2)), S_OK);
    EXPECT_EQ(m_s->Bytes(), (ByteVector{1, 2}));
    EXPECT_EQ(Position(), 4u);
    ASSERT_EQ(m_s->SetSize(Size(4)), S_OK);
    EXPECT_EQ(m_s->Bytes(), (ByteVector{1, 2, 0, 0}));
    // Sizes of 2 GiB and more are refused with E_OUTOFMEMORY, and the four bytes stay as they
    // were.
    EXPECT_EQ(m_s->SetSize(Size(0x80000000u)), E_OUTOFMEMORY);
    EXPECT_EQ(m_s->SetSize(Size(UINT64_MAX)), E_OUTOFMEMORY);
    EXPECT_EQ(m_s->Bytes().size(), 4u);
}

TEST_F(MemoryIStreamTest, StatReportsTheSizeWithoutAName) {
    Open({1, 2, 3});
    STATSTG stat;
    // Filling with 0xCD shows that each field checked below was written by Stat and not left over
    // from the stack.
    std::memset(&stat, 0xCD, sizeof stat);
    ASSERT_EQ(m_s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 3u);
    EXPECT_EQ(stat.mtime.dwLowDateTime, 0u);
    EXPECT_TRUE(IsEqualGUID(stat.clsid, GUID_NULL));
    EXPECT_EQ(m_s->Stat(nullptr, STATFLAG_DEFAULT), E_POINTER);
}

TEST_F(MemoryIStreamTest, TheOtherOperationsAreNotImplemented) {
    Open({1});
    IStream* clone = nullptr;
    EXPECT_EQ(m_s->CopyTo(m_s, Size(1), nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(m_s->Commit(0), E_NOTIMPL);
    EXPECT_EQ(m_s->Revert(), E_NOTIMPL);
    EXPECT_EQ(m_s->LockRegion(Size(0), Size(1), 1), E_NOTIMPL);
    EXPECT_EQ(m_s->UnlockRegion(Size(0), Size(1), 1), E_NOTIMPL);
    EXPECT_EQ(m_s->Clone(&clone), E_NOTIMPL);
    // A failed Clone must leave its output null.
    EXPECT_EQ(clone, nullptr);
}

TEST_F(MemoryIStreamTest, ConcurrentWritersLoseNoBytes) {
    Open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each write their own byte value 1000 times at the shared position, with an
        // AddRef and Release around every write. ASSERT here ends only the lambda.
        threads.emplace_back([this, t] {
            const auto byte = static_cast<std::uint8_t>(t + 1);
            for (int i = 0; i < 1000; ++i) {
                m_s->AddRef();
                ASSERT_EQ(m_s->Write(&byte, 1, nullptr), S_OK);
                m_s->Release();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const ByteVector bytes = m_s->Bytes();
    // If no write was lost or overwritten, there are 4000 bytes and each value appears exactly
    // 1000 times.
    ASSERT_EQ(bytes.size(), 4000u);
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), t), 1000) << "writer " << t;
    }
}

}  // namespace
}  // namespace Vixora::HostKit
