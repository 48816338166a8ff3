// IMasterRegistrationStateListener: what a host hears when the registration with a master
// registrar goes on or off, or fails.
#pragma once

#include "api/RegistrarHost.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// Implemented by the host and registered with IVXCore::AddMasterRegistrationStateListener; the
// host keeps ownership. Slot 0 is a plain virtual operation that the library never calls, so that
// the events keep slots 1 and 2 on every ABI.
class IMasterRegistrationStateListener {
public:
    // Never called by the library; a host may leave it as it is.
    virtual void VX_STDCALL Reserved() {}
    virtual void VX_STDCALL VXRegistrationStateChanged(const VXString& username, bool bOn) = 0;
    // `host` carries the registrar's host name and port; its `extra` is empty.
    virtual void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host,
                                                 const VXString& username,
                                                 const VXString& password) = 0;

protected:
    ~IMasterRegistrationStateListener() = default;
};

}  // namespace Vixora
