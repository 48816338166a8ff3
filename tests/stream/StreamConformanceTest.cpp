// One conformance suite for the stream adapters: the same data cases run against a core stream
// seen as a COM IStream, a COM stream seen as a core stream, and the round trips of both (a core
// stream over a COM IStream over a core stream, and a COM IStream over a core stream over a COM
// stream). The host kit's native streams (memory and file) run the same cases as the COM stream
// under a core stream, which drives every operation of theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "hostkit/FileIStream.h"
#include "hostkit/MemoryIStream.h"
#include "platform/Com.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "stream/IStreamCppPrxy.h"
#include "stream/IStreamNetPrxy.h"
#include "tests/stream/ClosedStreamAnswers.h"
#include "tests/stream/ComStreamDouble.h"
#include "tests/stream/CoreStreamDouble.h"
#include "tests/support/BridgeTest.h"

namespace Vixora {
namespace {

using Testing::ComStreamDouble;
using Testing::CoreStreamDouble;
using vxrt::SeekOrigin;

// What an operation answered, in terms common to both directions: COM results on one side,
// runtime exceptions on the other.
enum class Answer { Ok, NotSupported, Failed, NullReference };

std::ostream& operator<<(std::ostream& os, Answer a) {
    static const char* const names[] = {"Ok", "NotSupported", "Failed", "NullReference"};
    return os << names[static_cast<int>(a)];
}

Answer FromResult(HRESULT hr) {
    if (SUCCEEDED(hr)) {
        return Answer::Ok;
    }
    return hr == E_NOTIMPL ? Answer::NotSupported : Answer::Failed;
}

// Runs `op` against a core stream; an exception that no stream should raise fails the test.
template <class Op>
Answer Catching(Op&& op) {
    try {
        op();
        return Answer::Ok;
    } catch (const vxrt::NotSupportedException&) {
        return Answer::NotSupported;
    } catch (const vxrt::NullReferenceException&) {
        return Answer::NullReference;
    } catch (const vxrt::IOException&) {
        return Answer::Failed;
    }
}

// What the backing store holds when the adapter is made.
struct Backing {
    std::vector<std::uint8_t> initial;
    bool refuseSeeking = false;
};

// One adapter under test, driven through its own interface.
class StreamUnderTest {
public:
    virtual ~StreamUnderTest() = default;
    virtual Answer Read(std::uint8_t* out, std::uint32_t count, std::uint32_t& got) = 0;
    virtual Answer Write(const std::uint8_t* in, std::uint32_t count) = 0;
    virtual Answer Seek(std::int64_t move, SeekOrigin origin, std::int64_t& position) = 0;
    virtual Answer Position(std::int64_t& position) = 0;
    virtual Answer Length(std::int64_t& length) = 0;
    virtual Answer SetLength(std::int64_t length) = 0;
    virtual void Close() = 0;
    // Every operation after Close gives the answer of this adapter's closed state.
    virtual void ExpectClosedAnswers() = 0;
    // The bytes in the backing store, whatever the position.
    virtual std::vector<std::uint8_t> Content() = 0;
};

// The operations of a COM IStream, shared by the two adapters that end in an IStreamCppPrxy.
// The length is what Stat reports. After Close (of the core stream under the COM object) every
// data operation answers E_FAIL, a zero-byte read included, and Stat still answers with the size
// that the last SetSize declared, for the closed core stream cannot tell its length.
class ComSideStream : public StreamUnderTest {
public:
    Answer Read(std::uint8_t* out, std::uint32_t count, std::uint32_t& got) override {
        ULONG n = 0;
        const HRESULT hr = m_com->Read(out, count, &n);
        got = n;
        return FromResult(hr);
    }
    Answer Write(const std::uint8_t* in, std::uint32_t count) override {
        ULONG n = 0;
        const HRESULT hr = m_com->Write(in, count, &n);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(n, count);
        }
        return FromResult(hr);
    }
    Answer Seek(std::int64_t move, SeekOrigin origin, std::int64_t& position) override {
        LARGE_INTEGER m{};
        m.QuadPart = move;
        ULARGE_INTEGER p{};
        const HRESULT hr = m_com->Seek(m, static_cast<DWORD>(origin), &p);
        position = static_cast<std::int64_t>(p.QuadPart);
        return FromResult(hr);
    }
    Answer Position(std::int64_t& position) override {
        return Seek(0, SeekOrigin::Current, position);
    }
    Answer Length(std::int64_t& length) override {
        STATSTG stat{};
        const HRESULT hr = m_com->Stat(&stat, STATFLAG_NONAME);
        length = static_cast<std::int64_t>(stat.cbSize.QuadPart);
        return FromResult(hr);
    }
    Answer SetLength(std::int64_t length) override {
        ULARGE_INTEGER size{};
        size.QuadPart = static_cast<ULONGLONG>(length);
        return FromResult(m_com->SetSize(size));
    }
    void ExpectClosedAnswers() override {
        std::uint8_t byte = 0;
        ULONG n = 0;
        LARGE_INTEGER zero{};
        ULARGE_INTEGER size{};
        size.QuadPart = 77;
        EXPECT_EQ(m_com->Read(&byte, 1, &n), E_FAIL);
        EXPECT_EQ(m_com->Read(&byte, 0, &n), E_FAIL);
        EXPECT_EQ(m_com->Write(&byte, 1, &n), E_FAIL);
        EXPECT_EQ(m_com->Seek(zero, STREAM_SEEK_SET, nullptr), E_FAIL);
        EXPECT_EQ(m_com->SetSize(size), E_FAIL);
        STATSTG stat{};
        EXPECT_EQ(m_com->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, 77u);
    }

protected:
    IStreamCppPrxy* m_com = nullptr;
};

// IStreamCppPrxy over a core memory stream. Closing it means the core stream is closed under
// the COM object (the object itself ends only with its last Release).
class CppOverCoreStream final : public ComSideStream {
public:
    explicit CppOverCoreStream(const Backing& backing)
        : m_core(vxrt::New<CoreStreamDouble>(backing.initial)) {
        if (backing.refuseSeeking) {
            m_core->RefuseSeeking();
        }
        m_com = IStreamCppPrxy::Create(m_core);
    }
    ~CppOverCoreStream() override {
        EXPECT_EQ(m_com->Release(), 0u);
        EXPECT_EQ(m_core.Shared().use_count(), 1) << "the COM object kept its core stream";
    }

    void Close() override { m_core->Close(); }
    std::vector<std::uint8_t> Content() override { return m_core->Memory().ToVector(); }

private:
    vxrt::Ref<CoreStreamDouble> m_core;
};

// The other round trip: a COM IStream over a core stream over a COM memory stream. The middle
// core stream checks that an offset lies inside the array also for a count of 0, so zero-byte
// requests must reach it with a real element. Closing means closing that core stream, which
// gives back its one COM reference; the test keeps one of its own to watch that.
class CppOverNetOverComStream final : public ComSideStream {
public:
    explicit CppOverNetOverComStream(const Backing& backing)
        : m_inner(ComStreamDouble::Create(backing.initial)) {
        if (backing.refuseSeeking) {
            m_inner->Answer(ComStreamDouble::Slot::Seek, E_NOTIMPL);
        }
        m_inner->AddRef();
        m_net = vxrt::New<IStreamNetPrxy>(m_inner);  // adopts the first reference
        m_com = IStreamCppPrxy::Create(m_net);
    }
    ~CppOverNetOverComStream() override {
        EXPECT_EQ(m_com->Release(), 0u);
        EXPECT_EQ(m_net.Shared().use_count(), 1) << "the COM object kept its core stream";
        EXPECT_EQ(m_inner->RefCount(), 1) << "the last Release closed the core stream";
        m_inner->Release();
    }

    void Close() override { m_net->Close(); }
    void ExpectClosedAnswers() override {
        EXPECT_EQ(m_inner->RefCount(), 1) << "closing gave back the one adopted reference";
        ComSideStream::ExpectClosedAnswers();
    }
    std::vector<std::uint8_t> Content() override { return m_inner->Bytes(); }

private:
    ComStreamDouble* m_inner;
    vxrt::Ref<IStreamNetPrxy> m_net;
};

// The operations of a core stream, shared by the two adapters that end in an IStreamNetPrxy.
// Data travels through arrays with a spare element on each side, so that it is addressed from an
// offset and the element at that offset exists also for a count of 0.
class CoreSideStream : public StreamUnderTest {
public:
    Answer Read(std::uint8_t* out, std::uint32_t count, std::uint32_t& got) override {
        auto buffer = vxrt::Array<std::uint8_t>::New(static_cast<std::int32_t>(count) + 2);
        got = 0;
        const Answer a = Catching([&] {
            got = static_cast<std::uint32_t>(
                m_net->Read(buffer, 1, static_cast<std::int32_t>(count)));
        });
        if (got > 0) {
            std::memcpy(out, buffer.AddressOf(1), got);
        }
        return a;
    }
    Answer Write(const std::uint8_t* in, std::uint32_t count) override {
        auto buffer = vxrt::Array<std::uint8_t>::New(static_cast<std::int32_t>(count) + 2);
        if (count > 0) {
            std::memcpy(buffer.AddressOf(1), in, count);
        }
        return Catching([&] { m_net->Write(buffer, 1, static_cast<std::int32_t>(count)); });
    }
    Answer Seek(std::int64_t move, SeekOrigin origin, std::int64_t& position) override {
        return Catching([&] { position = m_net->Seek(move, origin); });
    }
    Answer Position(std::int64_t& position) override {
        return Catching([&] { position = m_net->get_Position(); });
    }
    Answer Length(std::int64_t& length) override {
        return Catching([&] { length = m_net->get_Length(); });
    }
    Answer SetLength(std::int64_t length) override {
        return Catching([&] { m_net->SetLength(length); });
    }
    void Close() override { m_net->Close(); }

protected:
    vxrt::Ref<IStreamNetPrxy> m_net;
};

// IStreamNetPrxy over a COM memory stream; the test keeps a second COM reference to watch the
// proxy give back exactly its own.
class NetOverComStream final : public CoreSideStream {
public:
    explicit NetOverComStream(const Backing& backing)
        : m_com(ComStreamDouble::Create(backing.initial)) {
        if (backing.refuseSeeking) {
            m_com->Answer(ComStreamDouble::Slot::Seek, E_NOTIMPL);
        }
        m_com->AddRef();
        m_net = vxrt::New<IStreamNetPrxy>(m_com);  // adopts the first reference
    }
    ~NetOverComStream() override {
        m_net->Dispose();
        EXPECT_EQ(m_com->RefCount(), 1);
        m_com->Release();
    }
    void ExpectClosedAnswers() override {
        Testing::ExpectClosedNetStreamAnswers(*m_net);
        EXPECT_EQ(m_com->RefCount(), 1) << "the proxy's reference goes exactly once";
    }
    std::vector<std::uint8_t> Content() override { return m_com->Bytes(); }

private:
    ComStreamDouble* m_com;
};

// A native stream of the host kit holding the initial bytes, and what it holds now.
class NativeBacking {
public:
    virtual ~NativeBacking() = default;
    // The stream, with one reference for the caller.
    virtual IStream* Make(const std::vector<std::uint8_t>& initial) = 0;
    virtual std::vector<std::uint8_t> Content() = 0;
};

class MemoryBacking final : public NativeBacking {
public:
    IStream* Make(const std::vector<std::uint8_t>& initial) override {
        m_stream = HostKit::MemoryIStream::Create(initial);
        return m_stream;
    }
    std::vector<std::uint8_t> Content() override { return m_stream->Bytes(); }

private:
    HostKit::MemoryIStream* m_stream = nullptr;  // kept alive by the test's own reference
};

// A file in the temporary folder, removed at the end; the stream reads and writes it in place.
class FileBacking final : public NativeBacking {
public:
    FileBacking() {
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("vx-conformance-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                  std::to_string(counter++));
    }
    ~FileBacking() override {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    IStream* Make(const std::vector<std::uint8_t>& initial) override {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(initial.data()),
                   static_cast<std::streamsize>(initial.size()));
        return HostKit::FileIStream::Open(m_path, HostKit::FileIStream::Access::ReadWrite);
    }
    std::vector<std::uint8_t> Content() override {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
};

// IStreamNetPrxy over a native stream of the host kit. These streams always seek, so the case
// of a stream that refuses seeking does not apply (the kind says so). As for NetOverComStream,
// the test keeps a second reference to watch the proxy give back exactly its own.
class NetOverNativeStream final : public CoreSideStream {
public:
    NetOverNativeStream(std::unique_ptr<NativeBacking> backing, const Backing& b)
        : m_backing(std::move(backing)), m_com(m_backing->Make(b.initial)) {
        m_com->AddRef();
        m_net = vxrt::New<IStreamNetPrxy>(m_com);  // adopts the first reference
    }
    ~NetOverNativeStream() override {
        m_net->Dispose();
        EXPECT_EQ(RefCount(), 1);
        m_com->Release();
    }
    void ExpectClosedAnswers() override {
        Testing::ExpectClosedNetStreamAnswers(*m_net);
        EXPECT_EQ(RefCount(), 1) << "the proxy's reference goes exactly once";
    }
    std::vector<std::uint8_t> Content() override { return m_backing->Content(); }

private:
    long RefCount() {
        m_com->AddRef();
        return static_cast<long>(m_com->Release());
    }

    std::unique_ptr<NativeBacking> m_backing;
    IStream* m_com;
};

// The round trip: a core stream over an IStream over a core memory stream.
class RoundTripStream final : public CoreSideStream {
public:
    explicit RoundTripStream(const Backing& backing)
        : m_core(vxrt::New<CoreStreamDouble>(backing.initial)) {
        if (backing.refuseSeeking) {
            m_core->RefuseSeeking();
        }
        m_net = vxrt::New<IStreamNetPrxy>(IStreamCppPrxy::Create(m_core));
    }
    ~RoundTripStream() override {
        m_net->Dispose();
        EXPECT_EQ(m_core->Closes(), 1);
        EXPECT_EQ(m_core.Shared().use_count(), 1);
    }
    void ExpectClosedAnswers() override {
        Testing::ExpectClosedNetStreamAnswers(*m_net);
        EXPECT_EQ(m_core->Closes(), 1)
            << "closing released the COM object, which closed its stream";
    }
    std::vector<std::uint8_t> Content() override { return m_core->Memory().ToVector(); }

private:
    vxrt::Ref<CoreStreamDouble> m_core;
};

struct AdapterKind {
    const char* name;
    std::function<std::unique_ptr<StreamUnderTest>(const Backing&)> make;
    bool canRefuseSeeking = true;  // whether the backing store can be made to refuse seeking
};

void PrintTo(const AdapterKind& kind, std::ostream* os) {
    *os << kind.name;
}

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

class StreamConformanceTest : public Testing::BridgeTest,
                              public ::testing::WithParamInterface<AdapterKind> {
protected:
    std::unique_ptr<StreamUnderTest> Make(Backing backing = {}) { return GetParam().make(backing); }

    void TearDown() override {
        Testing::BridgeTest::TearDown();
        EXPECT_EQ(CoreStreamDouble::Live(), 0);
        EXPECT_EQ(ComStreamDouble::Live(), 0);
    }

    // Reads `count` bytes in one request and checks the answer.
    static std::vector<std::uint8_t> ReadSome(StreamUnderTest& s, std::uint32_t count) {
        std::vector<std::uint8_t> out(count);
        std::uint32_t got = 0;
        EXPECT_EQ(s.Read(out.data(), count, got), Answer::Ok);
        out.resize(got);
        return out;
    }

    static std::int64_t SeekTo(StreamUnderTest& s, std::int64_t move, SeekOrigin origin) {
        std::int64_t position = -2;
        EXPECT_EQ(s.Seek(move, origin, position), Answer::Ok);
        return position;
    }

    static std::int64_t PositionOf(StreamUnderTest& s) {
        std::int64_t position = -2;
        EXPECT_EQ(s.Position(position), Answer::Ok);
        return position;
    }

    static std::int64_t LengthOf(StreamUnderTest& s) {
        std::int64_t length = -2;
        EXPECT_EQ(s.Length(length), Answer::Ok);
        return length;
    }
};

TEST_P(StreamConformanceTest, ZeroByteReadsAndWritesChangeNothing) {
    auto s = Make({{1, 2, 3}});
    SeekTo(*s, 1, SeekOrigin::Begin);
    std::uint8_t sentinel = 0xAA;
    std::uint32_t got = 99;
    EXPECT_EQ(s->Read(&sentinel, 0, got), Answer::Ok);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(sentinel, 0xAA);
    EXPECT_EQ(s->Write(&sentinel, 0), Answer::Ok);
    EXPECT_EQ(PositionOf(*s), 1);
    EXPECT_EQ(s->Content(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_P(StreamConformanceTest, CopiesDataByteIdentically) {
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                             std::size_t{4097}, std::size_t{10} << 20}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const auto data = Pattern(size, static_cast<std::uint32_t>(size));
        auto s = Make();
        for (std::size_t at = 0; at < size; at += kChunk) {
            const auto n = static_cast<std::uint32_t>(std::min(kChunk, size - at));
            ASSERT_EQ(s->Write(data.data() + at, n), Answer::Ok);
        }
        ASSERT_EQ(s->Content(), data);
        ASSERT_EQ(SeekTo(*s, 0, SeekOrigin::Begin), 0);
        std::vector<std::uint8_t> back(size);
        for (std::size_t at = 0; at < size;) {
            const auto n = static_cast<std::uint32_t>(std::min(kChunk, size - at));
            std::uint32_t got = 0;
            ASSERT_EQ(s->Read(back.data() + at, n, got), Answer::Ok);
            ASSERT_EQ(got, n);
            at += got;
        }
        EXPECT_TRUE(back == data);
        EXPECT_TRUE(ReadSome(*s, 16).empty()) << "a read at the end delivers nothing";
    }
}

TEST_P(StreamConformanceTest, ReadsAtTheEndDeliverWhatIsLeft) {
    const auto data = Pattern(10);
    auto s = Make({data});
    SeekTo(*s, 6, SeekOrigin::Begin);
    EXPECT_EQ(ReadSome(*s, 10), std::vector<std::uint8_t>(data.begin() + 6, data.end()));
    EXPECT_TRUE(ReadSome(*s, 10).empty());
    EXPECT_EQ(PositionOf(*s), 10);
    // Beyond the end there is nothing to read either, and the position stays.
    SeekTo(*s, 5, SeekOrigin::End);
    EXPECT_TRUE(ReadSome(*s, 4).empty());
    EXPECT_EQ(PositionOf(*s), 15);
}

TEST_P(StreamConformanceTest, SeeksFromEachOrigin) {
    struct Row {
        SeekOrigin origin;
        std::int64_t move;
        std::int64_t expected;
    };
    const Row rows[] = {
        {SeekOrigin::Begin, 3, 3},   {SeekOrigin::Begin, 0, 0},    {SeekOrigin::Current, 2, 6},
        {SeekOrigin::Current, 0, 4}, {SeekOrigin::Current, -4, 0}, {SeekOrigin::End, 0, 10},
        {SeekOrigin::End, -4, 6},    {SeekOrigin::End, 5, 15},
    };
    const auto data = Pattern(10);
    auto s = Make({data});
    for (const Row& row : rows) {
        SCOPED_TRACE("origin " + std::to_string(static_cast<int>(row.origin)) + " move " +
                     std::to_string(row.move));
        SeekTo(*s, 4, SeekOrigin::Begin);
        EXPECT_EQ(SeekTo(*s, row.move, row.origin), row.expected);
        EXPECT_EQ(PositionOf(*s), row.expected);
    }
    // A seek before the start fails and leaves the position where it was.
    SeekTo(*s, 4, SeekOrigin::Begin);
    std::int64_t ignored = 0;
    EXPECT_EQ(s->Seek(-5, SeekOrigin::Current, ignored), Answer::Failed);
    EXPECT_EQ(PositionOf(*s), 4);
}

TEST_P(StreamConformanceTest, RandomWalkMatchesAByteVector) {
    std::mt19937 rng(20240611u);
    std::vector<std::uint8_t> model = Pattern(100);
    auto s = Make({model});
    std::int64_t position = 0;
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const auto size = static_cast<std::int64_t>(model.size());
        switch (rng() % 5) {
            case 0: {  // seek from a random origin to anywhere up to a little past the end
                const auto origin = static_cast<SeekOrigin>(rng() % 3);
                const std::int64_t target = static_cast<std::int64_t>(rng() % (model.size() + 9));
                const std::int64_t base = origin == SeekOrigin::Begin     ? 0
                                          : origin == SeekOrigin::Current ? position
                                                                          : size;
                ASSERT_EQ(SeekTo(*s, target - base, origin), target);
                position = target;
                break;
            }
            case 1: {
                const auto n = static_cast<std::uint32_t>(rng() % 200);
                const std::int64_t from = std::min(position, size);
                const std::int64_t to = std::min<std::int64_t>(size, position + n);
                const std::vector<std::uint8_t> expected(model.begin() + from, model.begin() + to);
                ASSERT_EQ(ReadSome(*s, n), expected);
                position += static_cast<std::int64_t>(expected.size());
                break;
            }
            case 2:
            case 3: {  // writes past the end grow the stream, a gap reads as zeros
                const auto n = static_cast<std::uint32_t>(rng() % 200);
                const auto bytes = Pattern(n, static_cast<std::uint32_t>(step));
                ASSERT_EQ(s->Write(bytes.data(), n), Answer::Ok);
                if (n > 0) {
                    if (position + n > size) {
                        model.resize(static_cast<std::size_t>(position + n));
                    }
                    std::copy(bytes.begin(), bytes.end(), model.begin() + position);
                    position += n;
                }
                break;
            }
            default:
                ASSERT_EQ(LengthOf(*s), size);
                ASSERT_EQ(PositionOf(*s), position);
                break;
        }
    }
    EXPECT_EQ(s->Content(), model);
}

TEST_P(StreamConformanceTest, LengthAndPositionHaveNoSideEffects) {
    const auto data = Pattern(100);
    auto s = Make({data});
    SeekTo(*s, 10, SeekOrigin::Begin);
    EXPECT_EQ(LengthOf(*s), 100);
    EXPECT_EQ(LengthOf(*s), 100);
    EXPECT_EQ(PositionOf(*s), 10);
    EXPECT_EQ(PositionOf(*s), 10);
    EXPECT_EQ(ReadSome(*s, 1), std::vector<std::uint8_t>{data[10]});
    EXPECT_EQ(s->Content(), data);
}

TEST_P(StreamConformanceTest, SetLengthTruncatesAndExtendsWithZeros) {
    auto s = Make({{1, 2, 3, 4, 5, 6}});
    ASSERT_EQ(s->SetLength(4), Answer::Ok);
    EXPECT_EQ(LengthOf(*s), 4);
    ASSERT_EQ(s->SetLength(7), Answer::Ok);
    EXPECT_EQ(s->Content(), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0}));
}

TEST_P(StreamConformanceTest, CloseIsRepeatableAndLaterOperationsGetTheClosedAnswer) {
    auto s = Make({{1, 2, 3}});
    s->Close();
    s->Close();
    s->ExpectClosedAnswers();
    EXPECT_EQ(s->Content(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_P(StreamConformanceTest, StreamsThatCannotSeekSayNotSupported) {
    if (!GetParam().canRefuseSeeking) {
        GTEST_SKIP() << "this store always seeks";
    }
    auto s = Make({{1, 2, 3, 4}, /*refuseSeeking=*/true});
    std::int64_t ignored = 0;
    EXPECT_EQ(s->Seek(1, SeekOrigin::Begin, ignored), Answer::NotSupported);
    EXPECT_EQ(s->Position(ignored), Answer::NotSupported);
    // Sequential access still works.
    EXPECT_EQ(ReadSome(*s, 2), (std::vector<std::uint8_t>{1, 2}));
    const std::uint8_t more[] = {9, 9};
    EXPECT_EQ(s->Write(more, 2), Answer::Ok);
    EXPECT_EQ(s->Content(), (std::vector<std::uint8_t>{1, 2, 9, 9}));
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, StreamConformanceTest,
    ::testing::Values(
        AdapterKind{"CoreStreamAsIStream",
                    [](const Backing& b) { return std::make_unique<CppOverCoreStream>(b); }},
        AdapterKind{"IStreamAsCoreStream",
                    [](const Backing& b) { return std::make_unique<NetOverComStream>(b); }},
        AdapterKind{"RoundTrip",
                    [](const Backing& b) { return std::make_unique<RoundTripStream>(b); }},
        AdapterKind{"RoundTripFromCom",
                    [](const Backing& b) { return std::make_unique<CppOverNetOverComStream>(b); }},
        AdapterKind{"MemoryIStreamAsCoreStream",
                    [](const Backing& b) {
                        return std::make_unique<NetOverNativeStream>(
                            std::make_unique<MemoryBacking>(), b);
                    },
                    false},
        AdapterKind{"FileIStreamAsCoreStream",
                    [](const Backing& b) {
                        return std::make_unique<NetOverNativeStream>(
                            std::make_unique<FileBacking>(), b);
                    },
                    false}),
    [](const ::testing::TestParamInfo<AdapterKind>& param) { return param.param.name; });

}  // namespace
}  // namespace Vixora
