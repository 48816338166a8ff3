// A read-only COM stream that gives a fixed number of bytes repeating one block, so that a large
// upload needs no memory of its size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ComStreamBase.h"

namespace Vixora::Bench {

// Gives `total` bytes: `block` over and over. Read copies from the block (as a memory stream
// would copy from its bytes); Write and SetSize answer E_NOTIMPL; Seek moves within the bytes;
// Stat reports the size. Ownership: reference counted; the last Release deletes it. Not for
// concurrent calls.
class PatternIStream final : public Platform::ComStreamBase {
public:
    // A new stream with one reference, owned by the caller.
    static PatternIStream* Create(std::vector<std::uint8_t> block, std::uint64_t total);

    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) override;
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

private:
    PatternIStream(std::vector<std::uint8_t> block, std::uint64_t total);
    ~PatternIStream() override = default;

    const std::vector<std::uint8_t> m_block;
    const std::uint64_t m_total;
    std::uint64_t m_position = 0;
};

}  // namespace Vixora::Bench
