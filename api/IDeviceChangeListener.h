// IDeviceChangeListener: what a host hears when devices appear, change or go, and when
// connections change state.
#pragma once

#include "api/ConnectionState.h"
#include "api/DeviceSpec.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// Implemented by the host and registered with IVXCore::AddChangeListener; the host keeps
// ownership. Called on the core's threads, never after its removal has returned. Slot 0 is a
// plain virtual operation that the library never calls, so that the events keep slots 1 to 4 on
// every ABI (a virtual destructor would take two slots on some).
class IDeviceChangeListener {
public:
    // Never called by the library; a host may leave it as it is.
    virtual void VX_STDCALL Reserved() {}
    // A new device; the listener receives its own copy of the record, services included.
    virtual void VX_STDCALL OnDeviceAdded(DeviceSpec deviceSpec) = 0;
    virtual void VX_STDCALL OnDeviceRemoved(const VXString& deviceId) = 0;
    virtual void VX_STDCALL OnDeviceChanged(DeviceSpec deviceSpec) = 0;
    virtual void VX_STDCALL OnConnectionStateChanged(const VXString& deviceid,
                                                     ConnectionState connectionState) = 0;

protected:
    ~IDeviceChangeListener() = default;
};

}  // namespace Vixora
