// Tests of IStreamCppPrxy beyond the shared conformance suite: reference counting, the virtual
// table, chunked reads, failure mapping, declared size, Stat and the fixed answers.
#include "stream/IStreamCppPrxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/Com.h"
#include "runtime/Ref.h"
#include "stream/test_VXStreamCreator.h"
#include "tests/stream/CoreStreamDouble.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Testing::CoreStreamDouble;
using Testing::T;
using Failure = CoreStreamDouble::Failure;
using Member = CoreStreamDouble::Member;

// The size Stat reports while the core's length is unknown and no size has been declared through
// SetSize.
constexpr std::int64_t kUnknownSize = std::numeric_limits<std::int64_t>::max();
// Placed in out-parameters beforehand so a test can tell whether the adapter wrote them.
constexpr ULONG kSentinel = 0xDEADBEEF;

// Zero-initialised so only QuadPart carries a value, whatever the union's other members.
LARGE_INTEGER Move(std::int64_t n) {
    LARGE_INTEGER m{};
    m.QuadPart = n;
    return m;
}

ULARGE_INTEGER Size(std::uint64_t n) {
    ULARGE_INTEGER s{};
    s.QuadPart = n;
    return s;
}

// Each test creates its own core streams and proxies and must release every proxy it creates,
// which TearDown checks.
class IStreamCppPrxyTest : public Testing::BridgeTest {
protected:
    // Runs after the base teardown; any CoreStreamDouble still alive means some proxy kept its
    // handle after its last Release.
    void TearDown() override {
        Testing::BridgeTest::TearDown();
        EXPECT_EQ(CoreStreamDouble::Live(), 0) << "a core stream was kept alive";
    }

    // The test keeps this handle, so a use_count of 1 later shows that the proxy has let go of its
    // own.
    static vxrt::Ref<CoreStreamDouble> Core(std::vector<std::uint8_t> bytes = {}) {
        return vxrt::New<CoreStreamDouble>(std::move(bytes));
    }
};

// Create starts at one reference; each successful QueryInterface adds one and hands back the same
// IStream pointer, failed queries add none, and only the last Release closes the core.
TEST_F(IStreamCppPrxyTest, ReferenceCountingAndQueryInterface) {
    auto core = Core();
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
    void* self = static_cast<IStream*>(p);
    EXPECT_EQ(p->AddRef(), 2u) << "Create hands out one reference";
    EXPECT_EQ(p->Release(), 1u);

    for (const IID& iid : {IID_IUnknown, IID_IStream, IID_ISequentialStream}) {
        void* out = nullptr;
        ASSERT_EQ(p->QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, self);
        EXPECT_EQ(p->Release(), 1u) << "QueryInterface added one reference";
    }

    const IID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Preset to a non-null value so the test sees a failed query clear it.
    void* out = self;
    EXPECT_EQ(p->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->QueryInterface(IID_IStream, nullptr), E_POINTER);
    EXPECT_EQ(p->AddRef(), 2u) << "failed queries add nothing";
    EXPECT_EQ(p->Release(), 1u);

    EXPECT_EQ(core->Closes(), 0);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(core->Closes(), 1) << "the last Release closes the core stream once";
    // Only the test's own handle is left, so the proxy dropped its reference when it closed the
    // core.
    EXPECT_EQ(core.Shared().use_count(), 1) << "and drops the handle";
}

// Constructed directly the count starts at 0; Release takes it to -1 and AddRef back to 0 without
// destroying anything, so only a Release landing on 0 ends the object.
TEST_F(IStreamCppPrxyTest, ACountBelowZeroDestroysNothing) {
    auto core = Core();
    auto* p =
        new IStreamCppPrxy(core);  // count 0, as a creator that adds the first reference sees it
    EXPECT_EQ(p->Release(), static_cast<ULONG>(-1));
    EXPECT_EQ(p->AddRef(), 0u);
    EXPECT_EQ(core->Closes(), 0);
    EXPECT_EQ(p->AddRef(), 1u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(core->Closes(), 1);
}

// Every kind of close failure, std::bad_alloc included, stays inside Release: the count still
// comes back 0, the core saw one close and the handle is dropped.
TEST_F(IStreamCppPrxyTest, AFailingCloseIsSwallowed) {
    for (Failure failure : {Failure::IO, Failure::Core, Failure::Other, Failure::OutOfMemory}) {
        SCOPED_TRACE(static_cast<int>(failure));
        auto core = Core();
        core->Fail(Member::Close, failure);
        IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
        ULONG count = kSentinel;
        EXPECT_NO_THROW(count = p->Release());
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(core->Closes(), 1);
        EXPECT_EQ(core.Shared().use_count(), 1);
    }
}

// Four threads each do 20000 AddRef/Release pairs while the test holds one reference; with atomic
// counting the count never reaches 0 in between, so no close happens until the final Release.
TEST_F(IStreamCppPrxyTest, ReferencesFromManyThreadsEndInExactlyOneClose) {
    auto core = Core();
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([p] {
            for (int i = 0; i < 20000; ++i) {
                p->AddRef();
                p->Release();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(core->Closes(), 0);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(core->Closes(), 1);
}

// The virtual table as a native caller sees it: each slot called through a plain function
// pointer of its stdcall type (on 32-bit x86 a convention mismatch corrupts the stack).
template <class Fn>
Fn SlotOf(void* object, int index) {
    // The first pointer-sized word of the object is the virtual table pointer; the slot is read
    // from that table as a native caller would.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Fn>(table[index]);
}

// Slots 0 to 13 must be IUnknown, then ISequentialStream, then the IStream members, in COM order,
// each callable through a stdcall pointer.
TEST_F(IStreamCppPrxyTest, VirtualSlotsFollowTheComOrderThenTheDestructor) {
    using QueryInterfaceFn = HRESULT(VX_STDCALL*)(void*, REFIID, void**);
    using CountFn = ULONG(VX_STDCALL*)(void*);
    using ReadFn = HRESULT(VX_STDCALL*)(void*, void*, ULONG, ULONG*);
    using WriteFn = HRESULT(VX_STDCALL*)(void*, const void*, ULONG, ULONG*);
    using SeekFn = HRESULT(VX_STDCALL*)(void*, LARGE_INTEGER, DWORD, ULARGE_INTEGER*);
    using SetSizeFn = HRESULT(VX_STDCALL*)(void*, ULARGE_INTEGER);
    using CopyToFn =
        HRESULT(VX_STDCALL*)(void*, IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*);
    using CommitFn = HRESULT(VX_STDCALL*)(void*, DWORD);
    using RevertFn = HRESULT(VX_STDCALL*)(void*);
    using RegionFn = HRESULT(VX_STDCALL*)(void*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD);
    using StatFn = HRESULT(VX_STDCALL*)(void*, STATSTG*, DWORD);
    using CloneFn = HRESULT(VX_STDCALL*)(void*, IStream**);
    using DeletingDestructorFn = void (*)(void*);

    auto core = Core({1, 2, 3, 4, 5, 6});
    void* self = static_cast<IStream*>(IStreamCppPrxy::Create(core));

    void* out = nullptr;
    EXPECT_EQ(SlotOf<QueryInterfaceFn>(self, 0)(self, IID_ISequentialStream, &out), S_OK);
    EXPECT_EQ(out, self);
    // QueryInterface raised the count to 2, so AddRef through slot 1 answers 3 and two Releases
    // through slot 2 bring it back to 1.
    EXPECT_EQ(SlotOf<CountFn>(self, 1)(self), 3u);
    EXPECT_EQ(SlotOf<CountFn>(self, 2)(self), 2u);
    EXPECT_EQ(SlotOf<CountFn>(self, 2)(self), 1u);

    std::uint8_t buffer[3] = {};
    ULONG n = 0;
    // Reading 3 of {1..6} leaves the position at 3.
    EXPECT_EQ(SlotOf<ReadFn>(self, 3)(self, buffer, 3, &n), S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buffer[2], 3);
    const std::uint8_t nine = 9;
    // The byte 9 replaces the 4 at position 3 and moves the position to 4.
    EXPECT_EQ(SlotOf<WriteFn>(self, 4)(self, &nine, 1, &n), S_OK);
    ULARGE_INTEGER position = Size(kSentinel);
    // Length 6 minus 2 from the end gives the reported position 4.
    EXPECT_EQ(SlotOf<SeekFn>(self, 5)(self, Move(-2), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    // Truncating to 5 drops the trailing 6, giving {1, 2, 3, 9, 5}.
    EXPECT_EQ(SlotOf<SetSizeFn>(self, 6)(self, Size(5)), S_OK);
    EXPECT_EQ(core->Memory().ToVector(), (std::vector<std::uint8_t>{1, 2, 3, 9, 5}));

    EXPECT_EQ(SlotOf<CopyToFn>(self, 7)(self, nullptr, Size(1), nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(SlotOf<CommitFn>(self, 8)(self, 0), E_NOTIMPL);
    EXPECT_EQ(SlotOf<RevertFn>(self, 9)(self), E_NOTIMPL);
    EXPECT_EQ(SlotOf<RegionFn>(self, 10)(self, Size(0), Size(1), 1), E_NOTIMPL);
    EXPECT_EQ(SlotOf<RegionFn>(self, 11)(self, Size(0), Size(1), 1), E_NOTIMPL);
    STATSTG stat{};
    // Stat sees the size after the truncation, 5.
    EXPECT_EQ(SlotOf<StatFn>(self, 12)(self, &stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    IStream* clone = nullptr;
    EXPECT_EQ(SlotOf<CloneFn>(self, 13)(self, &clone), E_NOTIMPL);

    // The destructor follows slot 13. The Itanium ABI gives it two entries, 14 (complete
    // object) and 15 (deleting); the deleting one ends the object and closes the core stream.
    EXPECT_EQ(core->Closes(), 0);
    // Calling the deleting destructor directly bypasses Release, yet it still closes the core once
    // and lets go of the handle.
    SlotOf<DeletingDestructorFn>(self, 15)(self);
    EXPECT_EQ(core->Closes(), 1);
    EXPECT_EQ(core.Shared().use_count(), 1);
}

// The adapter keeps asking the core for what is still missing until the request is filled or a
// core read returns 0; coreRequests lists those asks.
TEST_F(IStreamCppPrxyTest, ReadLoopsUntilTheRequestIsFilledOrTheStreamEnds) {
    struct Row {
        const char* what;
        std::size_t content;
        std::deque<std::int32_t> limits;
        ULONG request;
        ULONG expected;
        std::vector<std::int32_t> coreRequests;
    };
    // Row 2: asks 10 and gets 4, asks 6 and gets the last 3, asks 3 and gets 0, so 7 are
    // delivered; row 3: asks 4, 3, 2, 1 at one byte each; an empty stream or a request of 0 costs
    // one core read.
    const Row rows[] = {
        {"4 then 6 fill a request of 10", 10, {4, 6}, 10, 10, {10, 6}},
        {"the end comes after 4 and 3", 7, {4, 6}, 10, 7, {10, 6, 3}},
        {"byte by byte", 10, {1, 1, 1}, 4, 4, {4, 3, 2, 1}},
        {"an empty stream", 0, {}, 10, 0, {10}},
        {"a request of 0", 10, {}, 0, 0, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> content(row.content);
        // Distinct consecutive byte values, so a byte copied to the wrong place shows up in the
        // comparison.
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<std::uint8_t>(0x40 + i);
        }
        auto core = Core(content);
        core->readLimits = row.limits;
        IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
        // One byte more than requested, prefilled, so any write past the delivered count is
        // detected.
        std::vector<std::uint8_t> out(row.request + 1, 0xEE);
        ULONG n = kSentinel;
        EXPECT_EQ(p->Read(out.data(), row.request, &n), S_OK);
        EXPECT_EQ(n, row.expected);
        EXPECT_TRUE(std::equal(content.begin(), content.begin() + row.expected, out.begin()));
        EXPECT_EQ(out[row.expected], 0xEE) << "nothing written past the bytes delivered";
        EXPECT_EQ(core->readRequests, row.coreRequests);
        EXPECT_EQ(p->Read(out.data(), 0, nullptr), S_OK) << "pcbRead may be null";
        p->Release();
    }
}

// A read that fails part-way fails as a whole: the count is an out-parameter, written only on
// success, whether the core stream broke before the first byte or after some reached the
// caller's buffer.
TEST_F(IStreamCppPrxyTest, AReadFailingPartWayLeavesTheCountUntouched) {
    // readsBeforeFailure counts core reads that succeed before the IOException: 1 delivers 4 bytes
    // first, 2 delivers 4 and 3, 0 fails at once; every row answers E_FAIL.
    struct Row {
        const char* what;
        int readsBeforeFailure;
    };
    const Row rows[] = {
        {"4 bytes, then the connection is lost", 1},
        {"4 and 3 bytes, then the connection is lost", 2},
        {"lost before the first byte", 0},
    };
    const std::vector<std::uint8_t> content = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto core = Core(content);
        core->readLimits = {4, 3};
        core->readsBeforeFailure = row.readsBeforeFailure;
        IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
        std::vector<std::uint8_t> out(10, 0);
        ULONG n = kSentinel;
        EXPECT_EQ(p->Read(out.data(), 10, &n), E_FAIL);
        EXPECT_EQ(n, kSentinel);
        p->Release();
    }
}

// The size of a request says how much the caller can take, not how much the stream holds: a
// request of 256 MiB to a stream of 10 bytes must not make the adapter allocate (and zero) a
// buffer of 256 MiB. The core is asked for at most 1 MiB at a time; a large request is filled
// by several reads, as for any core stream that delivers in pieces.
TEST_F(IStreamCppPrxyTest, ALargeRequestIsServedThroughABoundedTransferBuffer) {
    // 1 MiB, the largest count the core may be asked for in one read.
    constexpr std::int32_t kWindow = 1 << 20;
    const std::vector<std::uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto core = Core(small);
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
    std::vector<std::uint8_t> out(small.size() + 1, 0xEE);  // the stream delivers only 10 bytes
    ULONG n = kSentinel;
    // The 11-byte buffer survives only if the adapter writes no more than the 10 bytes the core
    // delivered.
    EXPECT_EQ(p->Read(out.data(), 256u << 20, &n), S_OK);
    EXPECT_EQ(n, small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), out.begin()));
    EXPECT_EQ(out.back(), 0xEE);
    ASSERT_FALSE(core->readRequests.empty());
    for (const std::int32_t asked : core->readRequests) {
        EXPECT_LE(asked, kWindow);
    }
    p->Release();

    // A request larger than the window is still filled whole.
    std::vector<std::uint8_t> big(3 * kWindow + 5);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i * 7);
    }
    // The earlier core is dropped here; its proxy was already released, so nothing else holds it.
    core = Core(big);
    p = IStreamCppPrxy::Create(core);
    std::vector<std::uint8_t> whole(big.size());
    EXPECT_EQ(p->Read(whole.data(), static_cast<ULONG>(whole.size()), &n), S_OK);
    EXPECT_EQ(n, big.size());
    EXPECT_EQ(whole, big);
    // 3 MiB + 5 bytes take three full windows and then 5; the read stops once the request is
    // filled, so no further ask is made.
    EXPECT_EQ(core->readRequests, (std::vector<std::int32_t>{kWindow, kWindow, kWindow, 5}));
    p->Release();
}

// A count of 0x80000000 or more does not fit the core's int32 count, so Read and Write refuse it
// with E_FAIL without reading the core, writing the buffer or setting the count.
TEST_F(IStreamCppPrxyTest, RequestsOf2GiBOrMoreAreRefusedBeforeAnythingIsTouched) {
    auto core = Core({1, 2, 3});
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
    for (ULONG cb : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cb);
        // The buffer is far smaller than the request: touching it would be an overrun.
        std::uint8_t buffer[4] = {7, 7, 7, 7};
        ULONG n = kSentinel;
        EXPECT_EQ(p->Read(buffer, cb, &n), E_FAIL);
        EXPECT_EQ(p->Write(buffer, cb, &n), E_FAIL);
        EXPECT_EQ(n, kSentinel);
        EXPECT_EQ(buffer[0], 7);
    }
    EXPECT_TRUE(core->readRequests.empty());
    EXPECT_EQ(core->Memory().ToVector(), (std::vector<std::uint8_t>{1, 2, 3}));
    p->Release();
}

// Reported counts of 11 and 1000 exceed the 10 asked and -1 is negative; the adapter fails the
// read with E_FAIL instead of trusting the count, and leaves it unset.
TEST_F(IStreamCppPrxyTest, ACoreStreamReportingMoreThanAskedCannotOverrunTheCaller) {
    for (std::int32_t reported : {11, 1000, -1}) {
        SCOPED_TRACE(reported);
        auto core = Core(std::vector<std::uint8_t>(100, 1));
        core->reportedRead = reported;
        IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
        std::vector<std::uint8_t> out(10);
        ULONG n = kSentinel;
        EXPECT_EQ(p->Read(out.data(), 10, &n), E_FAIL);
        EXPECT_EQ(n, kSentinel);
        p->Release();
    }
}

// NotSupportedException maps to E_NOTIMPL and every other failure, VXCoreException and
// std::bad_alloc included, maps to E_FAIL.
TEST_F(IStreamCppPrxyTest, CoreFailuresBecomeResultsAndLeaveOutParametersAlone) {
    struct Row {
        Failure failure;
        HRESULT expected;
    };
    const Row rows[] = {
        {Failure::NotSupported, E_NOTIMPL}, {Failure::IO, E_FAIL},          {Failure::Core, E_FAIL},
        {Failure::Other, E_FAIL},           {Failure::OutOfMemory, E_FAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.failure));
        auto core = Core({1, 2, 3});
        for (Member m : {Member::Read, Member::Write, Member::Seek, Member::SetLength}) {
            core->Fail(m, row.failure);
        }
        IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
        std::uint8_t buffer[2] = {};
        // Shared by Read and Write, so the sentinel still being there afterwards shows that
        // neither call wrote it.
        ULONG n = kSentinel;
        EXPECT_EQ(p->Read(buffer, 2, &n), row.expected);
        EXPECT_EQ(p->Write(buffer, 2, &n), row.expected);
        EXPECT_EQ(n, kSentinel);
        ULARGE_INTEGER position = Size(kSentinel);
        EXPECT_EQ(p->Seek(Move(1), STREAM_SEEK_SET, &position), row.expected);
        EXPECT_EQ(position.QuadPart, kSentinel);
        EXPECT_EQ(p->SetSize(Size(1)), row.expected);
        p->Release();
    }
}

TEST_F(IStreamCppPrxyTest, AnUnknownSeekOriginReachesNoCore) {
    auto core = Core({1, 2, 3});
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
    ULARGE_INTEGER position = Size(kSentinel);
    // Origin 3 is none of STREAM_SEEK_SET, CUR or END; it is rejected with STG_E_INVALIDFUNCTION
    // before the core is asked, so the core position stays 0.
    EXPECT_EQ(p->Seek(Move(1), 3, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(position.QuadPart, kSentinel);
    EXPECT_EQ(core->Memory().get_Position(), 0);
    p->Release();
}

// With the core's Length refused, Stat reports kUnknownSize until a SetSize declares a size, and
// then reports the last size declared.
TEST_F(IStreamCppPrxyTest, StatReportsTheDeclaredSizeWhenTheLengthIsUnknown) {
    auto core = Core({1, 2, 3});
    core->Fail(Member::Length, Failure::NotSupported);
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);
    auto statSize = [p] {
        STATSTG stat{};
        EXPECT_EQ(p->Stat(&stat, STATFLAG_NONAME), S_OK);
        return static_cast<std::int64_t>(stat.cbSize.QuadPart);
    };
    EXPECT_EQ(statSize(), kUnknownSize);
    EXPECT_EQ(p->SetSize(Size(1234)), S_OK);
    EXPECT_EQ(statSize(), 1234);
    // The size is declared before the core is asked, so a refused SetSize still counts.
    core->Fail(Member::SetLength, Failure::IO);
    EXPECT_EQ(p->SetSize(Size(99)), E_FAIL);
    EXPECT_EQ(statSize(), 99);
    core->Fail(Member::SetLength, Failure::NotSupported);
    EXPECT_EQ(p->SetSize(Size(5)), E_NOTIMPL);
    EXPECT_EQ(statSize(), 5);
    p->Release();
}

TEST_F(IStreamCppPrxyTest, StatFillsTheRecordAndNamesTheStreamUnlessAskedNot) {
    auto core = Core({1, 2, 3, 4, 5});
    IStreamCppPrxy* p = IStreamCppPrxy::Create(core);

    STATSTG stat;
    // Filling the record with 0xCD shows which fields Stat writes and which it leaves alone.
    std::memset(&stat, 0xCD, sizeof stat);
    ASSERT_EQ(p->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr) << "no name before SetUri";

    p->SetUri(VXString(T(u"vx://device-1/docs/a.txt")));
    std::memset(&stat, 0xCD, sizeof stat);
    ASSERT_EQ(p->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(Testing::Text(stat.pwcsName), u"vx://device-1/docs/a.txt");
    // The name is allocated for the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(stat.pwcsName);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    for (const FILETIME& t : {stat.mtime, stat.ctime, stat.atime}) {
        EXPECT_EQ(t.dwLowDateTime, 0u);
        EXPECT_EQ(t.dwHighDateTime, 0u);
    }
    EXPECT_EQ(stat.grfMode, 0u);
    EXPECT_EQ(stat.grfLocksSupported, 0u);
    EXPECT_TRUE(IsEqualGUID(stat.clsid, GUID_NULL));
    EXPECT_EQ(stat.grfStateBits, 0xCDCDCDCDu) << "left as the caller had it";
    EXPECT_EQ(stat.reserved, 0xCDCDCDCDu);

    // STATFLAG_NONAME gives a null name even while a URI is set.
    ASSERT_EQ(p->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    // An empty VXString clears the URI, so the default flag also yields no name.
    p->SetUri(VXString());
    ASSERT_EQ(p->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    p->Release();
}

// The six members with fixed answers are checked with and without a core: E_NOTIMPL each time,
// out-parameters unchanged, and no read or seek reaching the core.
TEST_F(IStreamCppPrxyTest, FixedOperationsAnswerNotImplementedAndTouchNothing) {
    for (bool withCore : {true, false}) {
        SCOPED_TRACE(withCore ? "over a core stream" : "over no core stream");
        auto core = Core({1, 2, 3});
        IStreamCppPrxy* p = IStreamCppPrxy::Create(withCore ? core : nullptr);
        ULARGE_INTEGER read = Size(kSentinel);
        ULARGE_INTEGER written = Size(kSentinel);
        IStream* clone = p;
        // The proxy is passed as its own copy target; CopyTo answers E_NOTIMPL without using it.
        EXPECT_EQ(p->CopyTo(p, Size(2), &read, &written), E_NOTIMPL);
        EXPECT_EQ(p->Commit(0), E_NOTIMPL);
        EXPECT_EQ(p->Revert(), E_NOTIMPL);
        EXPECT_EQ(p->LockRegion(Size(0), Size(2), 1), E_NOTIMPL);
        EXPECT_EQ(p->UnlockRegion(Size(0), Size(2), 1), E_NOTIMPL);
        EXPECT_EQ(p->Clone(&clone), E_NOTIMPL);
        EXPECT_EQ(read.QuadPart, kSentinel);
        EXPECT_EQ(written.QuadPart, kSentinel);
        EXPECT_EQ(clone, static_cast<IStream*>(p));
        EXPECT_TRUE(core->readRequests.empty());
        EXPECT_EQ(core->Memory().get_Position(), 0);
        p->Release();
    }
}

// With no core stream, Read, Write, Seek, SetSize and Stat answer E_FAIL and leave their
// out-parameters alone, while reference counting and QueryInterface keep working.
TEST_F(IStreamCppPrxyTest, WithoutACoreStreamDataOperationsFailAndIUnknownWorks) {
    IStreamCppPrxy* p = IStreamCppPrxy::Create(nullptr);
    std::uint8_t buffer[2] = {};
    ULONG n = kSentinel;
    ULARGE_INTEGER position = Size(kSentinel);
    STATSTG stat{};
    EXPECT_EQ(p->Read(buffer, 2, &n), E_FAIL);
    EXPECT_EQ(p->Write(buffer, 2, &n), E_FAIL);
    EXPECT_EQ(p->Seek(Move(0), STREAM_SEEK_CUR, &position), E_FAIL);
    EXPECT_EQ(p->SetSize(Size(1)), E_FAIL);
    EXPECT_EQ(p->Stat(&stat, STATFLAG_DEFAULT), E_FAIL);
    EXPECT_EQ(n, kSentinel);
    EXPECT_EQ(position.QuadPart, kSentinel);
    void* out = nullptr;
    EXPECT_EQ(p->QueryInterface(IID_IStream, &out), S_OK);
    // The successful QueryInterface raised the count to 2, so two Releases are needed to end the
    // proxy.
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(p->Release(), 0u);
}

TEST_F(IStreamCppPrxyTest, TheCreatorHandsCoreCodeAnIStreamWithOneReference) {
    auto core = Core({5, 6});
    // The creator's result is cast to IStream*; it must start at one reference and read from the
    // given core.
    auto* s = static_cast<IStream*>(test_VXStreamCreator::Create(core));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->AddRef(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    std::uint8_t buffer[2] = {};
    ULONG n = 0;
    EXPECT_EQ(s->Read(buffer, 2, &n), S_OK);
    EXPECT_EQ(buffer[1], 6);
    // The last Release closes the core exactly once.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(core->Closes(), 1);
}

}  // namespace
}  // namespace Vixora
