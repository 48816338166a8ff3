// ProgressIStream: a COM stream that passes every call to another one and counts the bytes.
#pragma once

#include "platform/ComStreamBase.h"
#include "vxhost/ProgressBar.h"

namespace Vixora::VXHost {

// Reads and writes go to the inner stream; the bytes they move advance the bar.
// Ownership: holds one reference on the inner stream, released with the last reference on this
// one. The bar must outlive the stream's use (the caller keeps it for the transfer).
class ProgressIStream final : public Platform::ComStreamBase {
public:
    // A new stream with one reference owned by the caller; takes its own reference on `inner`.
    static ProgressIStream* Create(IStream* inner, ProgressBar& bar);

    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) override;
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

private:
    ProgressIStream(IStream* inner, ProgressBar& bar);
    ~ProgressIStream() override;

    IStream* const m_inner;
    ProgressBar& m_bar;
};

}  // namespace Vixora::VXHost
