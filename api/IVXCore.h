// IVXCore: the native face of one core instance; and CreateVXCore, which makes it.
#pragma once

#include "api/DeviceSpec.h"
#include "api/IDeviceChangeListener.h"
#include "api/IDisposable.h"
#include "api/IMasterRegistrationStateListener.h"
#include "api/IVXNotifier.h"
#include "api/StartupParams.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

class IDAVFileService;

// Made by CreateVXCore; the host owns it and ends it with Dispose(), which neither stops the core
// nor removes listeners: a host calls Stop and removes its listeners first. Every operation that
// reaches the core reports its failures as VXException. The slot order is part of the ABI.
class IVXCore : public IDisposable {
public:
    virtual ~IVXCore() = 0;
    // The devices the core knows, each with its services. The caller holds the only reference.
    virtual VXArray<DeviceSpec> VX_STDCALL GetDeviceList() = 0;
    // The parameters given to CreateVXCore, as this object keeps them.
    virtual const StartupParams& VX_STDCALL GetStartupParams() = 0;

    // Listeners stay the host's. Adding a registered listener again does nothing; removing an
    // unknown one does nothing. Once a removal has returned, the listener hears nothing more, and
    // a listener may remove itself from inside its own callback.
    virtual void VX_STDCALL AddChangeListener(IDeviceChangeListener* listener) = 0;
    virtual void VX_STDCALL RemoveChangeListener(IDeviceChangeListener* listener) = 0;
    virtual void VX_STDCALL
    AddMasterRegistrationStateListener(IMasterRegistrationStateListener* listener) = 0;
    virtual void VX_STDCALL
    RemoveMasterRegistrationStateListener(IMasterRegistrationStateListener* listener) = 0;

    virtual void VX_STDCALL RefreshDeviceList() = 0;
    virtual void VX_STDCALL AddDeviceToMRegistrar() = 0;
    // The overload with a device identifier comes first in the table, whichever ABI the host uses.
    VX_VIRTUAL_OVERLOADS(
        (virtual void VX_STDCALL RemoveDeviceFromMRegistrar(const VXString& deviceID) = 0),
        (virtual void VX_STDCALL RemoveDeviceFromMRegistrar() = 0));
    virtual int VX_STDCALL Start() = 0;
    virtual void VX_STDCALL Stop() = 0;
    virtual void VX_STDCALL EnableP2PMode(bool bEnable) = 0;
    virtual bool VX_STDCALL IsP2PModeEnabled() = 0;
    virtual void VX_STDCALL EnableMasterRole(bool bPrimary) = 0;
    virtual bool VX_STDCALL IsMasterRole() = 0;
    // A new notifier that the caller owns, or null when the core has none.
    virtual IVXNotifier* VX_STDCALL GetNotifier() = 0;

    // Tells the core which DAV client the host currently uses for a device, and withdraws it.
    virtual bool VX_STDCALL RegisterActiveDAVClient(const VXString& deviceId,
                                                    IDAVFileService* client) = 0;
    virtual void VX_STDCALL UnregisterActiveDAVClient(const VXString& deviceId,
                                                      IDAVFileService* client) = 0;
};

inline IVXCore::~IVXCore() = default;

}  // namespace Vixora

// Creates a core from `params`. Throws VXException with the core's error code when the
// parameters cannot be converted or the core cannot be created; nothing is returned then.
VX_API Vixora::IVXCore* VX_CDECL CreateVXCore(const Vixora::StartupParams& params);
