// FakeVXInfoService: a scriptable client of a device's information service.
#pragma once

#include "core/IVXInfoService.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Members enter the script as "IVXInfoService.<member>"; GetDeviceSpecification scripted to
// return null returns null. The public fields are the answers.
class VXFAKE_API FakeVXInfoService : public Core::IVXInfoService {
public:
    FakeVXInfoService();
    ~FakeVXInfoService() override;

    bool Ping() override;
    vxrt::Ref<Core::VXDeviceSpec> GetDeviceSpecification() override;

    bool pingResult = true;
    vxrt::Ref<Core::VXDeviceSpec> deviceSpec;
};

}  // namespace Vixora::FakeCore
