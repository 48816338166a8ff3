// The information service that a device offers when its startup parameters name it.
#pragma once

#include "core/IVXService.h"

namespace Vixora::RefCore {

// A description only: the device that offers it answers pings and description requests itself.
class InfoService final : public Core::IVXService {
public:
    bool get_RequiresAuth() override;
    bool get_RequiresEncryption() override;
    // A new description each call: type Info, protocol "vx-info/1", no URL (the offering device
    // gives it one).
    vxrt::Ref<Core::VXServiceSpec> get_ServiceSpec() override;
};

}  // namespace Vixora::RefCore
