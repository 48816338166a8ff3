// CoreStreamDouble: a scriptable core stream for the stream adapter tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "runtime/MemoryStream.h"
#include "runtime/Stream.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora::Testing {

// A core stream over a runtime memory stream whose members can be made to fail, whose reads can
// be cut into chunks (as network streams deliver them), and which counts its closes and logs the
// byte counts asked of Read. Not thread-safe apart from the close counter.
class CoreStreamDouble : public vxrt::Stream, public InstanceCounter<CoreStreamDouble> {
public:
    enum class Member { Read, Write, Seek, Length, Position, SetLength, Close };
    // NotSupported and IO are the runtime's stream exceptions, Core a VXCoreException, Other a
    // runtime exception of another kind, OutOfMemory std::bad_alloc.
    enum class Failure { NotSupported, IO, Core, Other, OutOfMemory };

    explicit CoreStreamDouble(std::vector<std::uint8_t> initial = {});
    ~CoreStreamDouble() override;

    // From now on every call of `member` fails with `failure`. Seek also covers the seek
    // probe: a stream refusing Seek answers false to CanSeek.
    void Fail(Member member, Failure failure);
    // A stream that refuses seeking, as network streams do: Seek, Length, Position and
    // SetLength throw NotSupportedException.
    void RefuseSeeking();

    // Each Read delivers at most the next of these counts; once they are used up, reads are
    // served in full.
    std::deque<std::int32_t> readLimits;
    // When set, Read reports this count whatever it delivered (a broken stream).
    std::optional<std::int32_t> reportedRead;
    // When set, this many more reads are served; every read after them fails with
    // IOException (a connection lost part-way).
    std::optional<int> readsBeforeFailure;
    // The count asked of each Read, in order.
    std::vector<std::int32_t> readRequests;

    int Closes() const { return m_closes.load(); }
    vxrt::MemoryStream& Memory() { return m_memory; }

    bool get_CanRead() override;
    bool get_CanWrite() override;
    bool get_CanSeek() override;
    std::int64_t get_Length() override;
    std::int64_t get_Position() override;
    void set_Position(std::int64_t value) override;
    std::int32_t Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                      std::int32_t count) override;
    void Write(vxrt::Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, vxrt::SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    void Flush() override;
    void Close() override;

private:
    void Enter(Member member) const;

    vxrt::MemoryStream m_memory;
    std::map<Member, Failure> m_failures;
    std::atomic<int> m_closes{0};
};

}  // namespace Vixora::Testing
