// FakeVXService: the scriptable core service.
#include "tests/fakecore/FakeVXService.h"

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

FakeVXService::FakeVXService()
    : serviceSpec(vxrt::New<Core::VXServiceSpec>(vxrt::String(u"vx://service"),
                                                 Core::VXServiceSpec::ServiceType::Info,
                                                 vxrt::String(u"http"))) {}
FakeVXService::~FakeVXService() = default;

bool FakeVXService::get_RequiresAuth() {
    // A planned exception escapes before requiresAuth is read; a ReturnNull plan is used up
    // without effect.
    Script::Get().Enter("IVXService.get_RequiresAuth");
    return requiresAuth;
}

bool FakeVXService::get_RequiresEncryption() {
    // Same as get_RequiresAuth: an exception plan throws here, and a null plan still yields the
    // field's value.
    Script::Get().Enter("IVXService.get_RequiresEncryption");
    return requiresEncryption;
}

vxrt::Ref<Core::VXServiceSpec> FakeVXService::get_ServiceSpec() {
    // True means a ReturnNull plan matched; serviceSpec itself is left unchanged.
    if (Script::Get().Enter("IVXService.get_ServiceSpec")) {
        return nullptr;
    }
    return serviceSpec;
}

}  // namespace Vixora::FakeCore
