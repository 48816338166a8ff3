// One core instance: devices, registrars, peer-to-peer mode, master role, notifier, listeners.
#pragma once

#include <cstdint>

#include "core/CoreApi.h"
#include "core/IDAVFileService.h"
#include "core/IVXDeviceChangeListener.h"
#include "core/IVXMasterRegistrationStateListener.h"
#include "core/IVXNotifier.h"
#include "core/VXDeviceSpec.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

// Created by VXCoreFactory from a VXCoreStartupParams and passed to VXInfoServiceFactory to make
// clients of other devices' information services.
class VX_SHARED_TYPE IVXCore {
public:
    virtual ~IVXCore() = default;
    virtual vxrt::Array<vxrt::Ref<VXDeviceSpec>> GetDeviceList() = 0;
    virtual void AddChangeListener(vxrt::Ref<IVXDeviceChangeListener> listener) = 0;
    virtual void RemoveChangeListener(vxrt::Ref<IVXDeviceChangeListener> listener) = 0;
    // Listeners added here are called with a username and an on/off flag when registration
    // changes, and with a registrar host, username and password when it fails.
    virtual void AddMasterRegistrationStateListener(
        vxrt::Ref<IVXMasterRegistrationStateListener> listener) = 0;
    virtual void RemoveMasterRegistrationStateListener(
        vxrt::Ref<IVXMasterRegistrationStateListener> listener) = 0;
    virtual void RefreshDeviceList() = 0;
    virtual void AddDeviceToMRegistrar() = 0;
    virtual void RemoveDeviceFromMRegistrar(vxrt::String deviceID) = 0;
    virtual void RemoveDeviceFromMRegistrar() = 0;
    virtual std::int32_t Start() = 0;
    virtual void Stop() = 0;
    virtual void EnableP2PMode(bool bEnable) = 0;
    virtual bool IsP2PModeEnabled() = 0;
    virtual void EnableMasterRole(bool bPrimary) = 0;
    virtual bool IsMasterRole() = 0;
    // Events sent through the notifier carry an event type text and a payload text.
    virtual vxrt::Ref<IVXNotifier> GetNotifier() = 0;
    // Takes a DAV file service for the given device id, of the kind
    // DAVServiceFactory::CreateDAVClient returns.
    virtual bool RegisterActiveDAVClient(vxrt::String deviceId,
                                         vxrt::Ref<IDAVFileService> client) = 0;
    virtual void UnregisterActiveDAVClient(vxrt::String deviceId,
                                           vxrt::Ref<IDAVFileService> client) = 0;
};

}  // namespace Vixora::Core
