// DAVResourceCppPrxy: a core DAV resource as a native IDAVResource.
#pragma once

#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "core/IDAVResource.h"
#include "platform/CallingConvention.h"
#include "runtime/Ref.h"

namespace Vixora::DAVClient {

// Forwards every operation to one core resource, which it keeps alive through a strong handle
// and never disposes. A proxy over no core resource (the core may answer a browse with null)
// answers at once: not a folder, strings without text, empty arrays. Otherwise each operation
// runs in the bridged-call frame. Every GetProperties / GetChildNodes call builds new wrappers
// that belong to the returned array and hold their own core handles, so the array outlives this
// proxy. Exactly one owner ends it with Dispose(). No lock.
class DAVResourceCppPrxy final : public IDAVResource {
public:
    explicit DAVResourceCppPrxy(vxrt::Ref<Core::IDAVResource> res);

    DAVResourceCppPrxy(const DAVResourceCppPrxy&) = delete;
    DAVResourceCppPrxy& operator=(const DAVResourceCppPrxy&) = delete;

    void VX_STDCALL Dispose() override;
    bool VX_STDCALL IsFolder() override;
    VXString VX_STDCALL GetURI() override;
    VXArray<IDAVProperty*> VX_STDCALL GetProperties() override;
    VXArray<IDAVResource*> VX_STDCALL GetChildNodes() override;
    VXString VX_STDCALL GetUTCResponseTime() override;

    // After the interface's last slot. Releases the handle only.
    virtual ~DAVResourceCppPrxy();

private:
    vxrt::Ref<Core::IDAVResource> m_coreResource;
};

}  // namespace Vixora::DAVClient
