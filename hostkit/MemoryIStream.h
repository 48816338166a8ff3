// MemoryIStream: a native COM IStream over bytes in memory, for hosts to hand to the bridge.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/CallingConvention.h"
#include "platform/ComStreamBase.h"

namespace Vixora::HostKit {

// A readable, writable and seekable COM stream over a growable byte buffer. It behaves like the
// platform's memory streams: reads stop at the end, a write past the end grows the buffer (a gap
// left by seeking beyond the end reads as zeros), the position may lie beyond the end, and a seek
// before the start fails with STG_E_INVALIDFUNCTION. Stat reports the size without a name.
// CopyTo, Commit, Revert, LockRegion, UnlockRegion and Clone answer E_NOTIMPL (ComStreamBase).
//
// Ownership: reference counted (interlocked); the Release that brings the count to 0 deletes it.
// Concurrency: m_Mutex guards the bytes and the position, so calls from several threads are
// safe (each call is atomic; a Seek followed by a Read is not).
class MemoryIStream final : public Platform::ComStreamBase {
public:
    // A new stream holding `initial`, positioned at 0, with one reference owned by the caller.
    static MemoryIStream* Create(std::vector<std::uint8_t> initial = {});

    // A copy of the whole content, whatever the position.
    std::vector<std::uint8_t> Bytes() const;

    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) override;
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

private:
    explicit MemoryIStream(std::vector<std::uint8_t> initial);
    ~MemoryIStream() override;

    mutable std::mutex m_Mutex;  // guards m_data and m_position
    std::vector<std::uint8_t> m_data;
    std::uint64_t m_position = 0;
};

}  // namespace Vixora::HostKit
