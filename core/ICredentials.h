// The core's view of one set of credentials.
#pragma once

#include "core/CoreApi.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE ICredentials {
public:
    virtual ~ICredentials() = default;
    virtual vxrt::String get_UserName() = 0;
    virtual vxrt::String get_Password() = 0;
};

}  // namespace Vixora::Core
