// What the core calls when devices appear, change or go, and when connections change state.
#pragma once

#include "core/ConnectionState.h"
#include "core/CoreApi.h"
#include "core/VXDeviceSpec.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IVXDeviceChangeListener {
public:
    virtual ~IVXDeviceChangeListener() = default;
    virtual void OnDeviceAdded(vxrt::Ref<VXDeviceSpec> deviceSpec) = 0;
    virtual void OnDeviceRemoved(vxrt::String deviceId) = 0;
    virtual void OnDeviceChanged(vxrt::Ref<VXDeviceSpec> deviceSpec) = 0;
    virtual void OnConnectionStateChanged(vxrt::String deviceid,
                                          ConnectionState connectionState) = 0;
};

}  // namespace Vixora::Core
