// Turns the network's plain device records into the contract's description objects.
#pragma once

#include "core/VXDeviceSpec.h"
#include "refcore/DeviceRecord.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

class DeviceRecordConverter {
public:
    // A new description with its own service list.
    static vxrt::Ref<Core::VXDeviceSpec> ToSpec(const DeviceRecord& record);
};

}  // namespace Vixora::RefCore
