// IStreamCppPrxy: a core stream presented to native code as a COM IStream.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/VXString.h"
#include "platform/CallingConvention.h"
#include "platform/ComStreamBase.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"

namespace Vixora {

// A COM object over one core stream. Every data operation forwards to the core stream and
// answers with an HRESULT; nothing is thrown to the native caller: the stream's not-supported
// failure becomes E_NOTIMPL, every other failure (I/O, VXCoreException, allocation) E_FAIL, and
// out-parameters are written only on success. Over a null core stream the IUnknown members work
// and every data operation answers E_FAIL.
//
// IUnknown, and CopyTo, Commit, Revert, LockRegion, UnlockRegion and Clone (E_NOTIMPL), come
// from ComStreamBase.
//
// Ownership: the object lives while its COM reference count is above zero; the Release that
// brings the count to 0 deletes it, and the destructor closes the core stream (exactly once,
// swallowing a failure of the close) before it drops the strong handle.
//
// Concurrency: AddRef and Release may come from any thread. Data operations take no lock;
// concurrent calls reach the core stream concurrently. The declared size is atomic only so that
// SetSize and Stat on two threads do not race.
//
// Virtual slots: the fourteen IStream slots in their standard order, then the destructor.
class IStreamCppPrxy : public Platform::ComStreamBase {
public:
    // Count 0: whoever constructs directly adds the first reference.
    explicit IStreamCppPrxy(vxrt::Ref<vxrt::Stream> coreStream);

    // A new object over `coreStream` with one reference, owned by the caller.
    static IStreamCppPrxy* Create(vxrt::Ref<vxrt::Stream> coreStream);

    // The name that Stat reports; taken over without a copy, so naming cannot fail.
    void SetUri(VXString uri) noexcept;

    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) override;
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

protected:
    // Only Release ends the object; the destructor closes the core stream.
    ~IStreamCppPrxy() override;

private:
    vxrt::Ref<vxrt::Stream> m_coreStream;  // may be null
    VXString m_uri;
    // The size last given to SetSize, stored before the core call; Stat reports it when the
    // core stream cannot tell its length.
    std::atomic<std::int64_t> m_declaredSize;
};

}  // namespace Vixora
