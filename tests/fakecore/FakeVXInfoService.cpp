// FakeVXInfoService: the scriptable information-service client.
#include "tests/fakecore/FakeVXInfoService.h"

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

// The constructor seeds deviceSpec with a fresh VXDeviceSpec, so GetDeviceSpecification returns a
// non-null spec unless a test replaces the field or plans a null.
FakeVXInfoService::FakeVXInfoService() : deviceSpec(vxrt::New<Core::VXDeviceSpec>()) {}
FakeVXInfoService::~FakeVXInfoService() = default;

bool FakeVXInfoService::Ping() {
    // A planned exception escapes from here before pingResult is read; a ReturnNull plan is logged
    // and used up but has no effect on the answer.
    Script::Get().Enter("IVXInfoService.Ping");
    return pingResult;
}

vxrt::Ref<Core::VXDeviceSpec> FakeVXInfoService::GetDeviceSpecification() {
    // True only when a ReturnNull plan matched; the stored deviceSpec is kept for later calls.
    if (Script::Get().Enter("IVXInfoService.GetDeviceSpecification")) {
        return nullptr;
    }
    return deviceSpec;
}

}  // namespace Vixora::FakeCore
