// The core's notifier: sends an event (type text and payload text) to peers.
#pragma once

#include "core/CoreApi.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IVXNotifier {
public:
    virtual ~IVXNotifier() = default;
    virtual void SendEvent(vxrt::String evtType, vxrt::String payload) = 0;
};

}  // namespace Vixora::Core
