// VXServiceCppPrxy: a core service as a native IVXService.
#pragma once

#include "api/IVXService.h"
#include "core/IVXService.h"
#include "facade/IVXServiceInternal.h"
#include "runtime/Ref.h"

namespace Vixora::Facade {

// Keeps the core service alive through a strong handle; disposing the proxy releases only that
// handle, so a service already handed to the core stays in use there. The second base gives the
// startup conversion the very core service behind the native pointer. The queries run in the
// bridged-call frame and leave the proxy unchanged when they fail.
class VXServiceCppPrxy final : public IVXService, public VXInterop::IVXServiceInternal {
public:
    explicit VXServiceCppPrxy(vxrt::Ref<Core::IVXService> srv) noexcept;
    ~VXServiceCppPrxy() override;

    void VX_STDCALL Dispose() override;
    bool VX_STDCALL RequiresAuth() override;
    bool VX_STDCALL RequiresEncryption() override;
    ServiceSpec VX_STDCALL GetServiceSpec() override;

    vxrt::Ref<Core::IVXService> GetManagedService() override;

private:
    vxrt::Ref<Core::IVXService> m_service;
};

}  // namespace Vixora::Facade
