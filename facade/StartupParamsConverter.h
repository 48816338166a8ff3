// StartupParamsConverter: a host's StartupParams turned into the core's startup parameters.
#pragma once

#include "api/StartupParams.h"
#include "core/VXCoreStartupParams.h"
#include "runtime/Ref.h"

namespace Vixora::Facade {

class StartupParamsConverter {
public:
    // Sets the core's properties one by one in a fixed order. Strings without text become empty
    // texts. An array without entries leaves the core's property unset; otherwise the property is
    // set to a new array of full length and filled in place through its getter (which returns the
    // very array that was set). A service that this library did not make leaves a null at its
    // index. The credentials provider is always wrapped, also when it is null. Catches nothing:
    // the caller runs it in the bridged-call frame.
    static vxrt::Ref<Core::VXCoreStartupParams> ToCore(const StartupParams& params);
};

}  // namespace Vixora::Facade
