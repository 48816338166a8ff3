// MasterRegistrationStateListenerNetPrxy: a host's registration-state listener as the core sees
// it.
#pragma once

#include "api/IMasterRegistrationStateListener.h"
#include "core/IVXMasterRegistrationStateListener.h"
#include "facade/DetachableListener.h"
#include "runtime/IDisposable.h"

namespace Vixora::Facade {

// Registered with the core for one native listener; converts each event and calls the listener
// on the core's thread under the proxy's mutex. Never owns the listener. The core object resets
// it when the listener is removed; disposing it cuts it off for later events as well, without
// waiting for one under way.
class MasterRegistrationStateListenerNetPrxy final
    : public Core::IVXMasterRegistrationStateListener,
      public vxrt::IDisposable,
      public DetachableListener<IMasterRegistrationStateListener> {
public:
    explicit MasterRegistrationStateListenerNetPrxy(IMasterRegistrationStateListener* listener);
    ~MasterRegistrationStateListenerNetPrxy() override;

    void VXRegistrationStateChanged(vxrt::String username, bool bOn) override;
    void VXRegistrationFailed(vxrt::Ref<Core::VXCoreStartupParams::RegistrarHost> host,
                              vxrt::String username, vxrt::String password) override;

    void Dispose() override;
};

}  // namespace Vixora::Facade
