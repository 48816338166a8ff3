// IStreamCppPrxy: a core stream presented to native code as a COM IStream.
#include "stream/IStreamCppPrxy.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/OnCoreStream.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "stream/SeekOriginMap.h"

namespace Vixora {

using Foundation::OnCoreStream;

namespace {

// The transfer buffer is a runtime byte array, whose length is a signed 32-bit count: a request
// of 2^31 bytes or more cannot have one and is refused before anything is allocated or touched.
constexpr ULONG kMaxTransfer = static_cast<ULONG>(std::numeric_limits<std::int32_t>::max());

constexpr std::int64_t kUnknownSize = std::numeric_limits<std::int64_t>::max();

// The most that Read asks of the core stream at once. The size of a request says how much the
// caller can take, not how much the stream holds: a large request to a short stream must not
// allocate (and zero) a transfer buffer of the request's size. Larger requests take several core
// reads, which the read loop does anyway for streams that deliver in pieces.
constexpr ULONG kReadWindow = ULONG{1} << 20;

// A transfer buffer for `cb` bytes. It always has at least one element, so that a zero-byte
// request still addresses an element at offset 0: core streams may check that the offset lies
// inside the array also when the count is 0 (a core stream over another COM stream does).
// It is not zeroed: every byte that leaves it was written into it first.
vxrt::Array<std::uint8_t> TransferBuffer(ULONG cb) {
    return vxrt::Array<std::uint8_t>::NewUninitialized(cb == 0 ? 1 : static_cast<std::int32_t>(cb));
}

// A copy of `text` with its terminator in task memory, which the Stat caller frees; null when
// the memory cannot be had.
LPOLESTR CopyToTaskMemory(const VXChar* text) {
    static_assert(sizeof(OLECHAR) == sizeof(VXChar), "both are 16-bit UTF-16 code units");
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    const std::size_t bytes = (n + 1) * sizeof(VXChar);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text, bytes);
    }
    return copy;
}

}  // namespace

IStreamCppPrxy::IStreamCppPrxy(vxrt::Ref<vxrt::Stream> coreStream)
    : ComStreamBase(0), m_coreStream(std::move(coreStream)), m_declaredSize(kUnknownSize) {}

IStreamCppPrxy::~IStreamCppPrxy() {
    // The last reference is gone: close the core stream once. Nobody is left to hear about a
    // failure of the close, so it is swallowed.
    if (!m_coreStream.IsNull()) {
        try {
            m_coreStream->Close();
        } catch (...) {
        }
    }
    m_coreStream.Reset();
}

IStreamCppPrxy* IStreamCppPrxy::Create(vxrt::Ref<vxrt::Stream> coreStream) {
    auto* proxy = new IStreamCppPrxy(std::move(coreStream));
    proxy->AddRef();
    return proxy;
}

void IStreamCppPrxy::SetUri(VXString uri) noexcept {
    m_uri = std::move(uri);
}

HRESULT IStreamCppPrxy::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    return OnCoreStream(m_coreStream, [&](vxrt::Stream& core) -> HRESULT {
        if (cb > kMaxTransfer) {
            return E_FAIL;
        }
        if (pv == nullptr && cb > 0) {
            return E_POINTER;
        }
        auto buffer = TransferBuffer(std::min(cb, kReadWindow));
        auto* out = static_cast<std::uint8_t*>(pv);
        ULONG total = 0;
        ULONG remaining = cb;
        // Core streams may deliver less than asked; read again until the request is filled or
        // the stream reports its end with a read of 0 bytes.
        for (;;) {
            const ULONG asked = std::min(remaining, kReadWindow);
            const std::int32_t n = core.Read(buffer, 0, static_cast<std::int32_t>(asked));
            // A count outside what was asked would overrun the buffers.
            if (n < 0 || static_cast<ULONG>(n) > asked) {
                return E_FAIL;
            }
            if (n == 0) {
                break;
            }
            std::memcpy(out + total, buffer.AddressOf(0), static_cast<std::size_t>(n));
            total += static_cast<ULONG>(n);
            remaining -= static_cast<ULONG>(n);
            if (remaining == 0) {
                break;
            }
        }
        if (pcbRead != nullptr) {
            *pcbRead = total;
        }
        return S_OK;
    });
}

HRESULT IStreamCppPrxy::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    return OnCoreStream(m_coreStream, [&](vxrt::Stream& core) -> HRESULT {
        if (cb > kMaxTransfer) {
            return E_FAIL;
        }
        if (pv == nullptr && cb > 0) {
            return E_POINTER;
        }
        auto buffer = TransferBuffer(cb);
        if (cb > 0) {
            std::memcpy(buffer.AddressOf(0), pv, cb);
        }
        core.Write(buffer, 0, static_cast<std::int32_t>(cb));
        if (pcbWritten != nullptr) {
            *pcbWritten = cb;
        }
        return S_OK;
    });
}

HRESULT IStreamCppPrxy::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                             ULARGE_INTEGER* plibNewPosition) {
    return OnCoreStream(m_coreStream, [&](vxrt::Stream& core) -> HRESULT {
        vxrt::SeekOrigin origin{};
        if (!SeekOriginMap::ToCore(dwOrigin, origin)) {
            return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t position = core.Seek(dlibMove.QuadPart, origin);
        if (plibNewPosition != nullptr) {
            plibNewPosition->QuadPart = static_cast<ULONGLONG>(position);
        }
        return S_OK;
    });
}

HRESULT IStreamCppPrxy::SetSize(ULARGE_INTEGER libNewSize) {
    return OnCoreStream(m_coreStream, [&](vxrt::Stream& core) -> HRESULT {
        // Stored first, so that Stat reports the size asked for even when the core refuses it.
        const auto size = static_cast<std::int64_t>(libNewSize.QuadPart);
        m_declaredSize.store(size, std::memory_order_relaxed);
        core.SetLength(size);
        return S_OK;
    });
}

HRESULT IStreamCppPrxy::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    return OnCoreStream(m_coreStream, [&](vxrt::Stream& core) -> HRESULT {
        if (pstatstg == nullptr) {
            return E_POINTER;
        }
        // A stream that cannot tell its length is reported with the declared size instead. A
        // length below zero tells nothing either (a closed core stream over a COM stream answers
        // -1) and would read as an enormous unsigned size.
        std::int64_t size = -1;
        try {
            size = core.get_Length();
        } catch (...) {
        }
        if (size < 0) {
            size = m_declaredSize.load(std::memory_order_relaxed);
        }
        LPOLESTR name = nullptr;
        if ((grfStatFlag & STATFLAG_NONAME) == 0 && m_uri.get() != nullptr) {
            name = CopyToTaskMemory(m_uri.get());
            if (name == nullptr) {
                return E_OUTOFMEMORY;
            }
        }
        // grfStateBits and reserved are left as the caller had them.
        pstatstg->pwcsName = name;
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size);
        pstatstg->mtime = FILETIME{};
        pstatstg->ctime = FILETIME{};
        pstatstg->atime = FILETIME{};
        pstatstg->grfMode = 0;
        pstatstg->grfLocksSupported = 0;
        pstatstg->clsid = GUID_NULL;
        return S_OK;
    });
}

}  // namespace Vixora
