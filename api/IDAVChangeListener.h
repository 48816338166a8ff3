// IDAVChangeListener: what hears that resources of a DAV file service changed.
#pragma once

#include "api/IDAVResource.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// Implemented by hosts (to hear a remote device's changes through a DAV client) and by the
// library (to let a host's own file service report its changes to the core). Not disposable: a
// listener stays its owner's, and nobody ends it through this interface. One slot.
class IDAVChangeListener {
public:
    // `deviceId` names the device whose resources changed (a string without text when unknown);
    // the receiver owns `pResource` and ends it with Dispose(). Called on any thread.
    virtual void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* pResource) = 0;

protected:
    ~IDAVChangeListener() = default;
};

}  // namespace Vixora
