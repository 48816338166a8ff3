// Reading the notifier events that a reference core received.
#pragma once

#include <string>
#include <vector>

#include "core/IVXCore.h"
#include "refcore/DeviceRecord.h"
#include "refcore/RefCoreApi.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

// Part of the reference core's own API: the contract has no way to read received events.
class VXREFCORE_API NotifierInbox {
public:
    // Copies of the events that `core` received, oldest first (the newest 1024 are kept, also
    // after Stop). InvalidArgument (1) for a core that is not a reference core.
    static std::vector<NotifierEvent> Received(const vxrt::Ref<Core::IVXCore>& core);
    // The same for the started device `deviceId` of this process, for tools that hold the device
    // only through the bridge. NotFound (2) when no started device of this process has that id.
    static std::vector<NotifierEvent> Received(const std::u16string& deviceId);
};

}  // namespace Vixora::RefCore
