// The information service's description.
#include "refcore/InfoService.h"

namespace Vixora::RefCore {

// Always false, as is RequiresEncryption.
bool InfoService::get_RequiresAuth() {
    return false;
}

bool InfoService::get_RequiresEncryption() {
    return false;
}

// Builds a new spec on each call, with an empty URL.
vxrt::Ref<Core::VXServiceSpec> InfoService::get_ServiceSpec() {
    return vxrt::New<Core::VXServiceSpec>(vxrt::String(u""), Core::VXServiceSpec::ServiceType::Info,
                                          vxrt::String(u"vx-info/1"));
}

}  // namespace Vixora::RefCore
