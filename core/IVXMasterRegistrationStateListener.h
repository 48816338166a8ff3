// What the core calls when the registration with a master registrar changes or fails.
#pragma once

#include "core/CoreApi.h"
#include "core/VXCoreStartupParams.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IVXMasterRegistrationStateListener {
public:
    virtual ~IVXMasterRegistrationStateListener() = default;
    virtual void VXRegistrationStateChanged(vxrt::String username, bool bOn) = 0;
    virtual void VXRegistrationFailed(vxrt::Ref<VXCoreStartupParams::RegistrarHost> host,
                                      vxrt::String username, vxrt::String password) = 0;
};

}  // namespace Vixora::Core
