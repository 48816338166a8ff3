// Creates cores. Defined by the linked core.
#pragma once

#include "core/CoreApi.h"
#include "core/IVXCore.h"
#include "core/VXCoreStartupParams.h"
#include "runtime/Ref.h"

namespace Vixora::Core {

class VXCORE_API VXCoreFactory {
public:
    static vxrt::Ref<IVXCore> CreateVXCore(vxrt::Ref<VXCoreStartupParams> params);
};

}  // namespace Vixora::Core
