// Tests of IStreamNetPrxy beyond the shared conformance suite: the mapping of COM results, the
// probes, Length and Position, array bounds, the closed state and the one release.
#include "stream/IStreamNetPrxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "tests/stream/ClosedStreamAnswers.h"
#include "tests/stream/ComStreamDouble.h"
#include "tests/support/BridgeTest.h"

namespace Vixora {
namespace {

using Testing::ComStreamDouble;
using Slot = ComStreamDouble::Slot;
using Bytes = vxrt::Array<std::uint8_t>;
using Calls = std::vector<std::string>;
using vxrt::SeekOrigin;

// The proxy over a COM stream double; the test keeps a reference of its own to the double so
// that it can watch the proxy release exactly the one it adopted.
class IStreamNetPrxyTest : public Testing::BridgeTest {
protected:
    void Open(std::vector<std::uint8_t> bytes = {}) {
        m_com = ComStreamDouble::Create(std::move(bytes));
        // The double starts with one reference, which the proxy adopts; this AddRef is the test's
        // own, so once the proxy lets go the count should read 1. Clearing the log afterwards
        // leaves only the calls the proxy makes.
        m_com->AddRef();
        m_com->calls.clear();
        m_net = vxrt::New<IStreamNetPrxy>(m_com);
    }

    // Runs only after Open. Dispose gives back the proxy's reference, and the test's Release drops
    // the last one, so the base TearDown can expect no live doubles.
    void TearDown() override {
        if (m_com != nullptr) {
            m_net->Dispose();
            EXPECT_EQ(m_com->RefCount(), 1) << "the proxy gives back exactly its one reference";
            m_com->Release();
        }
        Testing::BridgeTest::TearDown();
        EXPECT_EQ(ComStreamDouble::Live(), 0);
    }

    // Null until Open; TearDown skips the proxy checks for tests that never call Open.
    ComStreamDouble* m_com = nullptr;
    vxrt::Ref<IStreamNetPrxy> m_net;
};

// The data members, each driven once, with the COM slot it calls.
struct DataMember {
    const char* name;
    Slot slot;
    // Each lambda drives the proxy through the base vxrt::Stream interface, with arguments that
    // pass the bounds checks: offset 1 and count 2 fit both the 4-byte and the 3-byte array.
    std::function<void(vxrt::Stream&)> call;
};

std::vector<DataMember> DataMembers() {
    return {
        {"Read", Slot::Read, [](vxrt::Stream& s) { s.Read(Bytes::New(4), 1, 2); }},
        {"ReadByte", Slot::Read, [](vxrt::Stream& s) { s.ReadByte(); }},
        {"Write", Slot::Write,
         [](vxrt::Stream& s) {
             s.Write(Bytes{1, 2, 3}, 1, 2);
         }},
        {"WriteByte", Slot::Write, [](vxrt::Stream& s) { s.WriteByte(7); }},
        {"Seek", Slot::Seek, [](vxrt::Stream& s) { s.Seek(1, SeekOrigin::Begin); }},
        {"SetLength", Slot::SetSize, [](vxrt::Stream& s) { s.SetLength(2); }},
    };
}

TEST_F(IStreamNetPrxyTest, OnlyNegativeResultsFailAndTheyMapOntoStreamExceptions) {
    enum class Expect { Success, NotSupported, IO };
    struct Row {
        HRESULT hr;
        Expect expect;
    };
    // S_FALSE is a success code, so it must not throw. Only E_NOTIMPL becomes
    // NotSupportedException; every other negative result becomes IOException.
    const Row rows[] = {
        {S_OK, Expect::Success}, {S_FALSE, Expect::Success},  {E_NOTIMPL, Expect::NotSupported},
        {E_FAIL, Expect::IO},    {E_OUTOFMEMORY, Expect::IO}, {STG_E_INVALIDFUNCTION, Expect::IO},
    };
    Open({1, 2, 3, 4});
    for (const DataMember& member : DataMembers()) {
        for (const Row& row : rows) {
            // std::to_string prints the HRESULT as a signed number, so failure codes show as
            // negative values in the trace.
            SCOPED_TRACE(std::string(member.name) + " answered " + std::to_string(row.hr));
            // One queued answer is enough, because each member makes a single call in its slot.
            m_com->Answer(member.slot, row.hr, 1);
            switch (row.expect) {
                case Expect::Success:
                    EXPECT_NO_THROW(member.call(*m_net));
                    break;
                case Expect::NotSupported:
                    try {
                        member.call(*m_net);
                        // Reached only when the call returns. An exception of the wrong type
                        // escapes the try block and fails the test through gtest.
                        ADD_FAILURE() << "no exception";
                    } catch (const vxrt::NotSupportedException& e) {
                        // The message must equal that of a default-constructed exception, so the
                        // proxy adds no COM detail to it.
                        EXPECT_EQ(e.Message(), vxrt::NotSupportedException().Message());
                    }
                    break;
                case Expect::IO:
                    try {
                        member.call(*m_net);
                        ADD_FAILURE() << "no exception";
                    } catch (const vxrt::IOException& e) {
                        EXPECT_EQ(e.Message(), vxrt::IOException().Message());
                    }
                    break;
            }
        }
    }
}

TEST_F(IStreamNetPrxyTest, CanMembersProbeWithZeroByteCalls) {
    struct Row {
        Slot slot;
        HRESULT hr;
        bool expected;
        std::function<bool(vxrt::Stream&)> probe;
        const char* call;
    };
    auto canRead = [](vxrt::Stream& s) { return s.get_CanRead(); };
    auto canWrite = [](vxrt::Stream& s) { return s.get_CanWrite(); };
    auto canSeek = [](vxrt::Stream& s) { return s.get_CanSeek(); };
    // Each probe makes one zero-byte call: Read(0), Write(0), or a seek of 0 from the current
    // position with no out pointer. Only E_NOTIMPL makes it false; E_FAIL still counts as capable.
    const Row rows[] = {
        {Slot::Read, S_OK, true, canRead, "Read(0)"},
        {Slot::Read, E_NOTIMPL, false, canRead, "Read(0)"},
        {Slot::Read, E_FAIL, true, canRead, "Read(0)"},
        {Slot::Write, S_OK, true, canWrite, "Write(0)"},
        {Slot::Write, E_NOTIMPL, false, canWrite, "Write(0)"},
        {Slot::Write, E_FAIL, true, canWrite, "Write(0)"},
        {Slot::Seek, S_FALSE, true, canSeek, "Seek(0,1,null)"},
        {Slot::Seek, E_NOTIMPL, false, canSeek, "Seek(0,1,null)"},
        {Slot::Seek, E_FAIL, true, canSeek, "Seek(0,1,null)"},
    };
    Open({1, 2, 3});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.call) + " answered " + std::to_string(row.hr));
        // Cleared for each row, so the check below sees exactly the one call this probe made.
        m_com->calls.clear();
        m_com->Answer(row.slot, row.hr, 1);
        EXPECT_EQ(row.probe(*m_net), row.expected);
        EXPECT_EQ(m_com->calls, Calls{row.call});
    }
    // The zero-byte probes, Write(0) included, must leave the content untouched.
    EXPECT_EQ(m_com->Bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(IStreamNetPrxyTest, LengthReadsTheEndAndPutsThePositionBack) {
    Open(std::vector<std::uint8_t>(100, 1));
    m_net->Seek(10, SeekOrigin::Begin);
    m_com->calls.clear();
    EXPECT_EQ(m_net->get_Length(), 100);
    // Worked trace: the first seek reads the current position 10, the second reads the end 100,
    // and the third moves back to 10 without asking for a result.
    EXPECT_EQ(m_com->calls, (Calls{"Seek(0,1,out)", "Seek(0,2,out)", "Seek(10,0,null)"}));
    EXPECT_EQ(m_net->get_Position(), 10);
}

TEST_F(IStreamNetPrxyTest, LengthAndPositionLookOnlyForNotImplementedOnTheFirstSeek) {
    Open(std::vector<std::uint8_t>(100, 1));
    m_net->Seek(10, SeekOrigin::Begin);

    // This answer goes to the first seek of the getter; E_NOTIMPL there is the only failure that
    // throws.
    m_com->Answer(Slot::Seek, E_NOTIMPL, 1);
    EXPECT_THROW(m_net->get_Length(), vxrt::NotSupportedException);
    m_com->Answer(Slot::Seek, E_NOTIMPL, 1);
    EXPECT_THROW(m_net->get_Position(), vxrt::NotSupportedException);

    // Another failure of the first seek leaves the position unknown: Length moves nothing.
    m_com->calls.clear();
    // When the first seek fails with E_FAIL, the position is unknown, so no end seek and no
    // restoring seek follow.
    m_com->Answer(Slot::Seek, E_FAIL, 1);
    EXPECT_EQ(m_net->get_Length(), -1);
    EXPECT_EQ(m_com->calls, Calls{"Seek(0,1,out)"});
    m_com->Answer(Slot::Seek, E_FAIL, 1);
    EXPECT_EQ(m_net->get_Position(), -1);

    // Failures of the later seeks are not reported; an unknown end gives -1.
    m_com->calls.clear();
    // The first seek succeeds and the end seek gets E_NOTIMPL. The failure is swallowed, the
    // restoring seek still runs (3 calls), and the position stays 10.
    m_com->Answer(Slot::Seek, S_OK, 1);
    m_com->Answer(Slot::Seek, E_NOTIMPL, 1);
    EXPECT_EQ(m_net->get_Length(), -1);
    EXPECT_EQ(m_com->calls.size(), 3u);
    EXPECT_EQ(m_net->get_Position(), 10);
}

// set_Position is a Seek(pos, 0, null). E_FAIL is swallowed, and only E_NOTIMPL throws.
TEST_F(IStreamNetPrxyTest, SettingThePositionReportsOnlyNotImplemented) {
    Open({1, 2, 3, 4});
    m_net->set_Position(3);
    EXPECT_EQ(m_com->calls.back(), "Seek(3,0,null)");
    EXPECT_EQ(m_net->get_Position(), 3);
    m_com->Answer(Slot::Seek, E_FAIL, 1);
    EXPECT_NO_THROW(m_net->set_Position(1));
    m_com->Answer(Slot::Seek, E_NOTIMPL, 1);
    EXPECT_THROW(m_net->set_Position(1), vxrt::NotSupportedException);
    // Neither failed set moved the double, so the position is still the 3 set first.
    EXPECT_EQ(m_net->get_Position(), 3);
}

TEST_F(IStreamNetPrxyTest, ArrayBoundsAreCheckedBeforeTheComCall) {
    struct Row {
        std::int32_t length;
        std::int32_t offset;
        std::int32_t count;
        bool offsetOutside;  // else the count runs past the end
    };
    // Rows marked true have an offset that is not an element of the array. This holds even for
    // count 0, as in offset 4 of 4 or offset 0 of an empty array, and gives
    // IndexOutOfRangeException. The other rows overrun the array (2+3 > 4, 0+5 > 4) or have a
    // negative count, and give ArgumentException.
    const Row rows[] = {
        {4, 4, 0, true},  {4, -1, 0, true}, {4, 5, 1, true},   {0, 0, 0, true},
        {4, 2, 3, false}, {4, 0, 5, false}, {4, 1, -1, false},
    };
    Open({1, 2, 3, 4, 5, 6});
    for (const Row& row : rows) {
        SCOPED_TRACE("length " + std::to_string(row.length) + " offset " +
                     std::to_string(row.offset) + " count " + std::to_string(row.count));
        auto buffer = Bytes::New(row.length);
        if (row.offsetOutside) {
            EXPECT_THROW(m_net->Read(buffer, row.offset, row.count),
                         vxrt::IndexOutOfRangeException);
            EXPECT_THROW(m_net->Write(buffer, row.offset, row.count),
                         vxrt::IndexOutOfRangeException);
        } else {
            EXPECT_THROW(m_net->Read(buffer, row.offset, row.count), vxrt::ArgumentException);
            EXPECT_THROW(m_net->Write(buffer, row.offset, row.count), vxrt::ArgumentException);
        }
    }
    // A null array throws NullReferenceException even with offset 0 and count 0.
    EXPECT_THROW(m_net->Read(Bytes(), 0, 0), vxrt::NullReferenceException);
    EXPECT_THROW(m_net->Write(Bytes(), 0, 0), vxrt::NullReferenceException);
    // No row reached the COM stream: every check comes before the call.
    EXPECT_TRUE(m_com->calls.empty());
}

TEST_F(IStreamNetPrxyTest, ReadAndWriteAddressTheArrayFromTheOffset) {
    Open();
    // From offset 2, a count of 3 writes 12, 13 and 14 in one Write(3) call.
    m_net->Write(Bytes{10, 11, 12, 13, 14, 15}, 2, 3);
    EXPECT_EQ(m_com->Bytes(), (std::vector<std::uint8_t>{12, 13, 14}));
    m_net->Seek(0, SeekOrigin::Begin);
    Bytes target{0, 0, 0, 0, 0, 0};
    // Reading 2 bytes into offset 3 fills target[3] and target[4], and leaves the elements on
    // either side at 0.
    EXPECT_EQ(m_net->Read(target, 3, 2), 2);
    EXPECT_EQ(target[2], 0);
    EXPECT_EQ(target[3], 12);
    EXPECT_EQ(target[4], 13);
    EXPECT_EQ(target[5], 0);
    // Seek passes an out pointer, while the internal restore and set_Position pass null.
    EXPECT_EQ(m_com->calls, (Calls{"Write(3)", "Seek(0,0,out)", "Read(2)"}));
}

TEST_F(IStreamNetPrxyTest, AReadReportingMoreThanAskedIsAnIOError) {
    Open({1, 2, 3, 4, 5, 6});
    // The double reports 5 bytes read for a request of 2, which the proxy must treat as an I/O
    // error.
    m_com->reportedRead = 5;
    EXPECT_THROW(m_net->Read(Bytes::New(4), 1, 2), vxrt::IOException);
}

// The core's write puts every byte or fails. A COM stream that takes fewer bytes than offered is
// offered the rest again; one that takes nothing has failed, and the core hears it instead of
// losing the bytes. A stream that reports no count is taken at its word: one call, no repeat.
TEST_F(IStreamNetPrxyTest, AShortWriteIsCompletedOrReportedNeverDropped) {
    struct Row {
        const char* name;
        // limit is the most bytes the double takes per call; reports says whether it fills in the
        // written count.
        std::optional<ULONG> limit;
        bool reports;
        bool throws;
        std::vector<std::uint8_t> stored;
        Calls calls;
    };
    const std::vector<Row> rows = {
        {"in pieces of 2", 2, true, false, {1, 2, 3, 4, 5}, {"Write(5)", "Write(3)", "Write(1)"}},
        {"nothing taken", 0, true, true, {}, {"Write(5)"}},
        {"no count reported", std::nullopt, false, false, {1, 2, 3, 4, 5}, {"Write(5)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        m_com->writeLimit = row.limit;
        m_com->reportsWritten = row.reports;
        const auto write = [&] { m_net->Write(Bytes{0, 1, 2, 3, 4, 5}, 1, 5); };
        if (row.throws) {
            EXPECT_THROW(write(), vxrt::IOException);
        } else {
            EXPECT_NO_THROW(write());
        }
        EXPECT_EQ(m_com->Bytes(), row.stored);
        EXPECT_EQ(m_com->calls, row.calls);
        // Each row ends its own proxy and reference, because the next Open overwrites m_com and
        // m_net and TearDown cleans up only the last pair.
        m_net->Dispose();
        m_com->Release();
    }
    Open();
    m_com->writeLimit = 0;
    // WriteByte goes through the same rule: a stream that takes nothing fails the write.
    EXPECT_THROW(m_net->WriteByte(9), vxrt::IOException);
    EXPECT_TRUE(m_com->Bytes().empty());
}

TEST_F(IStreamNetPrxyTest, ReadByteAndWriteByte) {
    Open({0xFF});
    EXPECT_EQ(m_net->ReadByte(), 255);
    // 0xFF comes back as 255, not -1; -1 is kept for the end of the stream.
    EXPECT_EQ(m_net->ReadByte(), -1);
    // The read at the end left the position at 1, so the byte is appended after 0xFF.
    m_net->WriteByte(0x80);
    EXPECT_EQ(m_com->Bytes(), (std::vector<std::uint8_t>{0xFF, 0x80}));
    EXPECT_EQ(m_com->calls, (Calls{"Read(1)", "Read(1)", "Write(1)"}));
}

TEST_F(IStreamNetPrxyTest, SeekPassesTheMoveAndTheMappedOrigin) {
    struct Row {
        std::int64_t offset;
        SeekOrigin origin;
        std::int64_t expected;
        const char* call;
    };
    // The rows run in order on 10 bytes: -4 from End gives 6, 3 from Begin gives 3, and +2 from
    // Current then gives 5. The origins map to 2, 0 and 1.
    const Row rows[] = {
        {-4, SeekOrigin::End, 6, "Seek(-4,2,out)"},
        {3, SeekOrigin::Begin, 3, "Seek(3,0,out)"},
        {2, SeekOrigin::Current, 5, "Seek(2,1,out)"},
    };
    Open(std::vector<std::uint8_t>(10, 1));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(m_net->Seek(row.offset, row.origin), row.expected);
        EXPECT_EQ(m_com->calls.back(), row.call);
    }
    m_com->calls.clear();
    // An origin outside the enum is refused before any COM call.
    EXPECT_THROW(m_net->Seek(0, static_cast<SeekOrigin>(7)), vxrt::ArgumentException);
    EXPECT_TRUE(m_com->calls.empty());
}

TEST_F(IStreamNetPrxyTest, SetLengthPassesTheSizeAndRefusesANegativeOne) {
    Open({1, 2, 3});
    m_net->SetLength(5);
    EXPECT_EQ(m_com->calls, Calls{"SetSize(5)"});
    // Growing to 5 fills the two new bytes with zeros.
    EXPECT_EQ(m_com->Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 0, 0}));
    EXPECT_THROW(m_net->SetLength(-1), vxrt::ArgumentException);
    // The negative size is refused before the COM call, so SetSize(5) stays the only call logged.
    EXPECT_EQ(m_com->calls.size(), 1u);
}

TEST_F(IStreamNetPrxyTest, FlushAndTheAsynchronousMembersNeverCallTheComStream) {
    Open({1, 2});
    auto buffer = Bytes::New(2);
    EXPECT_NO_THROW(m_net->Flush());
    EXPECT_THROW(m_net->BeginRead(buffer, 0, 1), vxrt::NotSupportedException);
    EXPECT_THROW(m_net->BeginWrite(buffer, 0, 1), vxrt::NotSupportedException);
    EXPECT_THROW(m_net->EndRead(nullptr), vxrt::NotSupportedException);
    EXPECT_THROW(m_net->EndWrite(nullptr), vxrt::NotSupportedException);
    m_net->Close();
    EXPECT_NO_THROW(m_net->Flush());
    // Release, from Close, is the only call logged; Flush works even after Close.
    EXPECT_EQ(m_com->calls, Calls{"Release"});
}

TEST_F(IStreamNetPrxyTest, OnlyTheFiveUsedComMethodsAreEverCalled) {
    Open({1, 2, 3});
    auto buffer = Bytes::New(3);
    m_net->get_CanRead();
    m_net->get_CanWrite();
    m_net->get_CanSeek();
    m_net->get_Length();
    m_net->set_Position(m_net->get_Position());
    m_net->Read(buffer, 0, 3);
    m_net->Write(buffer, 0, 3);
    m_net->ReadByte();
    m_net->WriteByte(1);
    m_net->Seek(0, SeekOrigin::Begin);
    m_net->SetLength(2);
    m_net->Close();
    for (const std::string& call : m_com->calls) {
        // "Release" has no '(' so find returns npos and substr keeps the whole string.
        const std::string name = call.substr(0, call.find('('));
        EXPECT_TRUE(name == "Read" || name == "Write" || name == "Seek" || name == "SetSize" ||
                    name == "Release")
            << call;
    }
}

TEST_F(IStreamNetPrxyTest, CloseAndDisposeReleaseOnce) {
    Open({1});
    m_net->Close();
    // The first Close gives back the adopted reference, and 1 remains for the test.
    EXPECT_EQ(m_com->RefCount(), 1);
    m_net->Close();
    m_net->Dispose();
    EXPECT_EQ(m_com->RefCount(), 1);
    Testing::ExpectClosedNetStreamAnswers(*m_net);
    // The closed-state answers come from the proxy alone; no call other than the Release from
    // Close reaches the COM stream.
    EXPECT_EQ(m_com->calls, Calls{"Release"}) << "a closed proxy never calls the COM stream";

    // Dispose alone closes as well.
    ComStreamDouble* other = ComStreamDouble::Create();
    // Create's reference goes to the proxy, and this AddRef is the test's, so two Disposes must
    // leave exactly 1.
    other->AddRef();
    auto disposed = vxrt::New<IStreamNetPrxy>(other);
    disposed->Dispose();
    disposed->Dispose();
    EXPECT_EQ(other->RefCount(), 1);
    other->Release();
}

TEST_F(IStreamNetPrxyTest, AProxyDroppedWithoutCloseNeverReleases) {
    // No AddRef: the proxy adopts the only reference, and m_com stays null so TearDown skips its
    // checks.
    ComStreamDouble* com = ComStreamDouble::Create({1});
    vxrt::New<IStreamNetPrxy>(com).Reset();
    EXPECT_EQ(com->RefCount(), 1) << "no finalizer: the adopted reference stays";
    EXPECT_EQ(com->calls, Calls{});
    // Releasing the adopted reference by hand lets TearDown find no live doubles.
    com->Release();
}

TEST_F(IStreamNetPrxyTest, AProxyOverNoStreamIsClosedFromTheStart) {
    // Built directly over no stream; it answers as closed, and Dispose must not throw.
    IStreamNetPrxy none(nullptr);
    Testing::ExpectClosedNetStreamAnswers(none);
    EXPECT_NO_THROW(none.Dispose());
}

}  // namespace
}  // namespace Vixora
