// MemoryIStream: a native COM IStream over bytes in memory, for hosts to hand to the bridge.
#include "hostkit/MemoryIStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace Vixora::HostKit {

namespace {

// The buffer grows to at most 2 GiB - 1 bytes; a write or SetSize beyond answers E_OUTOFMEMORY.
constexpr std::uint64_t kMaxSize =
    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
// Positions stay representable as signed 64-bit values.
constexpr std::uint64_t kMaxPosition =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

MemoryIStream::MemoryIStream(std::vector<std::uint8_t> initial)
    : ComStreamBase(1), m_data(std::move(initial)) {}

MemoryIStream::~MemoryIStream() = default;

MemoryIStream* MemoryIStream::Create(std::vector<std::uint8_t> initial) {
    return new MemoryIStream(std::move(initial));
}

std::vector<std::uint8_t> MemoryIStream::Bytes() const {
    std::lock_guard lock(m_Mutex);
    return m_data;
}

HRESULT MemoryIStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pv == nullptr && cb > 0) {
        return E_POINTER;
    }
    std::lock_guard lock(m_Mutex);
    const std::uint64_t size = m_data.size();
    const std::uint64_t available = m_position < size ? size - m_position : 0;
    const auto n = static_cast<ULONG>(std::min<std::uint64_t>(available, cb));
    if (n > 0) {
        std::memcpy(pv, m_data.data() + m_position, n);
        m_position += n;
    }
    if (pcbRead != nullptr) {
        *pcbRead = n;
    }
    return S_OK;
}

HRESULT MemoryIStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pv == nullptr && cb > 0) {
        return E_POINTER;
    }
    std::lock_guard lock(m_Mutex);
    if (cb > 0) {
        if (m_position > kMaxSize || cb > kMaxSize - m_position) {
            return E_OUTOFMEMORY;
        }
        const std::uint64_t end = m_position + cb;
        try {
            if (end > m_data.size()) {
                m_data.resize(static_cast<std::size_t>(end));  // a gap before the position is zeros
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(m_data.data() + m_position, pv, cb);
        m_position = end;
    }
    if (pcbWritten != nullptr) {
        *pcbWritten = cb;
    }
    return S_OK;
}

HRESULT MemoryIStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) {
    std::lock_guard lock(m_Mutex);
    std::uint64_t base = 0;
    switch (dwOrigin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = m_position;
            break;
        case STREAM_SEEK_END:
            base = m_data.size();
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    const std::int64_t move = dlibMove.QuadPart;
    std::uint64_t target = 0;
    if (move < 0) {
        // Magnitude of a negative move, without overflowing on the smallest value.
        const std::uint64_t back = static_cast<std::uint64_t>(-(move + 1)) + 1;
        if (back > base) {
            return STG_E_INVALIDFUNCTION;  // before the start
        }
        target = base - back;
    } else {
        if (static_cast<std::uint64_t>(move) > kMaxPosition - base) {
            return STG_E_INVALIDFUNCTION;
        }
        target = base + static_cast<std::uint64_t>(move);
    }
    m_position = target;
    if (plibNewPosition != nullptr) {
        plibNewPosition->QuadPart = target;
    }
    return S_OK;
}

HRESULT MemoryIStream::SetSize(ULARGE_INTEGER libNewSize) {
    if (libNewSize.QuadPart > kMaxSize) {
        return E_OUTOFMEMORY;
    }
    std::lock_guard lock(m_Mutex);
    try {
        m_data.resize(static_cast<std::size_t>(libNewSize.QuadPart));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;  // the position stays where it was, also beyond the new end
}

HRESULT MemoryIStream::Stat(STATSTG* pstatstg, DWORD) {
    if (pstatstg == nullptr) {
        return E_POINTER;
    }
    STATSTG stat{};
    stat.pwcsName = nullptr;  // a memory stream has no name
    stat.type = STGTY_STREAM;
    {
        std::lock_guard lock(m_Mutex);
        stat.cbSize.QuadPart = m_data.size();
    }
    stat.clsid = GUID_NULL;
    *pstatstg = stat;
    return S_OK;
}

}  // namespace Vixora::HostKit
