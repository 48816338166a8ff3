// FakeVXService: a scriptable core service.
#pragma once

#include "core/IVXService.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Members enter the script as "IVXService.<member>"; get_ServiceSpec scripted to return null
// returns null. The public fields are the answers.
class VXFAKE_API FakeVXService : public Core::IVXService {
public:
    FakeVXService();
    ~FakeVXService() override;

    bool get_RequiresAuth() override;
    bool get_RequiresEncryption() override;
    vxrt::Ref<Core::VXServiceSpec> get_ServiceSpec() override;

    bool requiresAuth = false;
    bool requiresEncryption = false;
    vxrt::Ref<Core::VXServiceSpec> serviceSpec;
};

}  // namespace Vixora::FakeCore
