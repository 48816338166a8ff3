// Turns the network's plain device records into the contract's description objects.
#pragma once

#include "core/VXDeviceSpec.h"
#include "refcore/DeviceRecord.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

class DeviceRecordConverter {
public:
    // A new description with its own service list: no two callers ever share one.
    static vxrt::Ref<Core::VXDeviceSpec> ToSpec(const DeviceRecord& record);
    // A new description and new service records with the values of `spec`. The texts are
    // shared, not copied: they are immutable, so changing the copy changes nothing in `spec`.
    // The service records live in one block (see Copy); a null service of `spec` fails with
    // NullReferenceException, as ToSpec never makes one.
    static vxrt::Ref<Core::VXDeviceSpec> Copy(const vxrt::Ref<Core::VXDeviceSpec>& spec);
};

}  // namespace Vixora::RefCore
