// Counting the bytes that pass through a stream.
#include "vxhost/ProgressIStream.h"

namespace Vixora::VXHost {

// Callers get a pointer with one reference; the object deletes itself when that count reaches zero
// through the base's Release, which is why the constructor and destructor are private.
ProgressIStream* ProgressIStream::Create(IStream* inner, ProgressBar& bar) {
    return new ProgressIStream(inner, bar);
}

ProgressIStream::ProgressIStream(IStream* inner, ProgressBar& bar)
    : ComStreamBase(1), m_inner(inner), m_bar(bar) {
    // `inner` is dereferenced unchecked, so it must not be null; this reference is dropped in the
    // destructor, so the caller may release its own right after Create.
    m_inner->AddRef();
}

ProgressIStream::~ProgressIStream() {
    m_inner->Release();
}

HRESULT VX_STDCALL ProgressIStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    ULONG read = 0;
    // The inner count goes into a local so the bar learns it even when the caller passes a null
    // `pcbRead`. S_FALSE, a short read at the end, still counts as SUCCEEDED and advances the bar.
    const HRESULT hr = m_inner->Read(pv, cb, &read);
    if (SUCCEEDED(hr)) {
        m_bar.Advance(read);
    }
    if (pcbRead != nullptr) {
        *pcbRead = read;
    }
    return hr;
}

HRESULT VX_STDCALL ProgressIStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    ULONG written = 0;
    const HRESULT hr = m_inner->Write(pv, cb, &written);
    if (SUCCEEDED(hr)) {
        m_bar.Advance(written);
    }
    if (pcbWritten != nullptr) {
        *pcbWritten = written;
    }
    return hr;
}

HRESULT VX_STDCALL ProgressIStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                         ULARGE_INTEGER* plibNewPosition) {
    // Seeking leaves the count alone, so bytes read again after a seek back advance the bar a
    // second time.
    return m_inner->Seek(dlibMove, dwOrigin, plibNewPosition);
}

HRESULT VX_STDCALL ProgressIStream::SetSize(ULARGE_INTEGER libNewSize) {
    return m_inner->SetSize(libNewSize);
}

HRESULT VX_STDCALL ProgressIStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    return m_inner->Stat(pstatstg, grfStatFlag);
}

}  // namespace Vixora::VXHost
