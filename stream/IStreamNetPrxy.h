// IStreamNetPrxy: a native COM IStream presented to the core as a core stream.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Com.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"

namespace Vixora {

// A core stream over one COM IStream: every member is one COM call (the length three; a write
// that the COM stream takes only in part offers it the rest again), and COM results map onto the
// runtime's stream exceptions: only negative results fail; E_NOTIMPL throws
// NotSupportedException and every other failure IOException, both without a message. A write
// that the COM stream reports as successful without taking a byte is an IOException too, so no
// byte is dropped silently. The proxy keeps no buffer: Read and Write hand the COM stream the
// caller's array memory.
//
// Ownership: the proxy adopts the one COM reference its creator hands over (it never calls
// AddRef). The first Close (or Dispose) releases it once; later ones do nothing. There is no
// finalizer: a proxy dropped without Close or Dispose never releases, and its destructor does not
// either.
//
// Closed (after Close, or from construction over a null stream): the Can... members answer
// false, Length and Position -1, setting Position, Flush and Close do nothing, and the data
// members (Read, ReadByte, Write, WriteByte, Seek, SetLength) throw NullReferenceException.
//
// Concurrency: no lock; members run on the caller's thread and call the COM stream there. The
// stream pointer is exchanged atomically, so two racing closes still release once; a member that
// runs while another thread closes is the caller's fault.
class IStreamNetPrxy : public vxrt::Stream {
public:
    explicit IStreamNetPrxy(IStream* stream);
    ~IStreamNetPrxy() override;

    IStreamNetPrxy(const IStreamNetPrxy&) = delete;
    IStreamNetPrxy& operator=(const IStreamNetPrxy&) = delete;

    bool get_CanRead() override;
    bool get_CanWrite() override;
    bool get_CanSeek() override;
    std::int64_t get_Length() override;
    std::int64_t get_Position() override;
    void set_Position(std::int64_t value) override;

    std::int32_t Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                      std::int32_t count) override;
    std::int32_t ReadByte() override;
    void Write(vxrt::Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
    void WriteByte(std::uint8_t value) override;
    std::int64_t Seek(std::int64_t offset, vxrt::SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    void Flush() override;
    void Close() override;

private:
    // The COM stream of an open proxy; throws NullReferenceException when closed.
    IStream* OpenStream() const;

    std::atomic<IStream*> m_stream;  // one owned reference; null means closed
};

}  // namespace Vixora
