// A COM stream of repeated bytes.
#include "bench/PatternIStream.h"

#include <algorithm>
#include <cstring>

namespace Vixora::Bench {

PatternIStream::PatternIStream(std::vector<std::uint8_t> block, std::uint64_t total)
    : ComStreamBase(1), m_block(std::move(block)), m_total(total) {}

PatternIStream* PatternIStream::Create(std::vector<std::uint8_t> block, std::uint64_t total) {
    return new PatternIStream(std::move(block), total);
}

HRESULT PatternIStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    auto* out = static_cast<std::uint8_t*>(pv);
    // The read is capped at the bytes left, so a short read, or one of zero bytes at the end,
    // still returns S_OK. For example, with a total of 10, a position of 8 and a cb of 5, want is
    // 2.
    const std::uint64_t want = std::min<std::uint64_t>(cb, m_total - m_position);
    std::uint64_t done = 0;
    while (done < want) {
        // Each pass copies from the current offset in the block up to the block's end, then wraps
        // to its start. For example, with a 4-byte block and a position of 6, at is 2 and at most
        // 2 bytes are copied.
        const std::uint64_t at = (m_position + done) % m_block.size();
        const std::uint64_t n = std::min<std::uint64_t>(want - done, m_block.size() - at);
        std::memcpy(out + done, m_block.data() + at, n);
        done += n;
    }
    m_position += done;
    if (pcbRead != nullptr) {
        *pcbRead = static_cast<ULONG>(done);
    }
    return S_OK;
}

HRESULT PatternIStream::Write(const void*, ULONG, ULONG*) {
    return E_NOTIMPL;
}

HRESULT PatternIStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                             ULARGE_INTEGER* plibNewPosition) {
    std::int64_t base = 0;
    if (dwOrigin == STREAM_SEEK_CUR) {
        base = static_cast<std::int64_t>(m_position);
    } else if (dwOrigin == STREAM_SEEK_END) {
        base = static_cast<std::int64_t>(m_total);
    } else if (dwOrigin != STREAM_SEEK_SET) {
        return STG_E_INVALIDFUNCTION;
    }
    const std::int64_t to = base + dlibMove.QuadPart;
    // Targets before 0 or past the total are refused, and the position is left unchanged.
    if (to < 0 || static_cast<std::uint64_t>(to) > m_total) {
        return STG_E_INVALIDFUNCTION;
    }
    m_position = static_cast<std::uint64_t>(to);
    if (plibNewPosition != nullptr) {
        plibNewPosition->QuadPart = m_position;
    }
    return S_OK;
}

HRESULT PatternIStream::SetSize(ULARGE_INTEGER) {
    return E_NOTIMPL;
}

HRESULT PatternIStream::Stat(STATSTG* pstatstg, DWORD) {
    if (pstatstg == nullptr) {
        return E_POINTER;
    }
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_total;
    return S_OK;
}

}  // namespace Vixora::Bench
