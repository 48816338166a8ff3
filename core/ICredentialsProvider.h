// What the core asks for credentials whenever it needs them.
#pragma once

#include "core/CoreApi.h"
#include "core/ICredentials.h"
#include "runtime/Ref.h"

namespace Vixora::Core {

class VX_SHARED_TYPE ICredentialsProvider {
public:
    virtual ~ICredentialsProvider() = default;
    virtual vxrt::Ref<ICredentials> get_Credentials() = 0;
};

}  // namespace Vixora::Core
