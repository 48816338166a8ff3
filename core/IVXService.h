// A service that the core offers to peers (information service, DAV file service).
#pragma once

#include "core/CoreApi.h"
#include "core/VXServiceSpec.h"
#include "runtime/Ref.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IVXService {
public:
    virtual ~IVXService() = default;
    virtual bool get_RequiresAuth() = 0;
    virtual bool get_RequiresEncryption() = 0;
    virtual vxrt::Ref<VXServiceSpec> get_ServiceSpec() = 0;
};

}  // namespace Vixora::Core
