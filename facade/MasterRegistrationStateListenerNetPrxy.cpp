// MasterRegistrationStateListenerNetPrxy: registration events from the core delivered to a
// native listener.
#include "facade/MasterRegistrationStateListenerNetPrxy.h"

#include "api/RegistrarHost.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::Facade {

using Foundation::MarshalHelper;

MasterRegistrationStateListenerNetPrxy::MasterRegistrationStateListenerNetPrxy(
    IMasterRegistrationStateListener* listener)
    : DetachableListener(listener) {}

MasterRegistrationStateListenerNetPrxy::~MasterRegistrationStateListenerNetPrxy() = default;

void MasterRegistrationStateListenerNetPrxy::VXRegistrationStateChanged(vxrt::String username,
                                                                        bool bOn) {
    Deliver([&](IMasterRegistrationStateListener& l) {
        // The user name is converted only once a listener has been found, under the proxy's mutex.
        l.VXRegistrationStateChanged(MarshalHelper::ToString(username), bOn);
    });
}

void MasterRegistrationStateListenerNetPrxy::VXRegistrationFailed(
    vxrt::Ref<Core::VXCoreStartupParams::RegistrarHost> host, vxrt::String username,
    vxrt::String password) {
    // The record is read before the mutex is taken; `extra` stays empty in records made here.
    RegistrarHost registrar;
    // Only the host name and port are copied from the core record into the native one.
    registrar.hostname = MarshalHelper::ToString(host->get_Hostname());
    registrar.port = host->get_Port();
    Deliver([&](IMasterRegistrationStateListener& l) {
        // The strings are converted under the mutex and live until the native call returns. The
        // listener receives them, together with the record built above, by reference.
        const VXString pass = MarshalHelper::ToString(password);
        const VXString user = MarshalHelper::ToString(username);
        l.VXRegistrationFailed(registrar, user, pass);
    });
}

void MasterRegistrationStateListenerNetPrxy::Dispose() {
    // Stops later deliveries without waiting for one under way, and takes no lock.
    Detach();
}

}  // namespace Vixora::Facade
