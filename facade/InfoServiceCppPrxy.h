// InfoServiceCppPrxy: a core client of a device's information service as a native IInfoService.
#pragma once

#include "api/IInfoService.h"
#include "core/IVXInfoService.h"
#include "runtime/Ref.h"

namespace Vixora::Facade {

class VXCoreCppPrxy;

// Keeps its core client alive through a strong handle, independently of the core object used to
// make it; disposing the proxy releases only that handle. The queries run in the bridged-call
// frame and leave the proxy usable when they fail.
class InfoServiceCppPrxy final : public IInfoService {
public:
    explicit InfoServiceCppPrxy(vxrt::Ref<Core::IVXInfoService> srv) noexcept;
    // Asks the core behind `core` for a client of device `deviceid` (a string without text is the
    // empty id). Catches nothing: the factory runs it in the bridged-call frame.
    InfoServiceCppPrxy(const VXString& deviceid, const VXCoreCppPrxy& core);
    ~InfoServiceCppPrxy() override;

    void VX_STDCALL Dispose() override;
    bool VX_STDCALL Ping() override;
    DeviceSpec VX_STDCALL GetDeviceSpecification() override;

private:
    vxrt::Ref<Core::IVXInfoService> m_infoService;
};

}  // namespace Vixora::Facade
