// VXCoreCppPrxy: one core instance as a native IVXCore.
#pragma once

#include <map>

#include "api/IVXCore.h"
#include "api/StartupParams.h"
#include "core/IVXCore.h"
#include "facade/DeviceChangeListenerNetPrxy.h"
#include "facade/MasterRegistrationStateListenerNetPrxy.h"
#include "platform/RecursiveMutex.h"
#include "runtime/Ref.h"

namespace Vixora::Facade {

// Creates the core from the host's parameters and forwards every operation to it inside the
// bridged-call frame. Owns its strong handle on the core, its copy of the parameters (which
// shares the host's array containers), the listener maps and their proxies. Destruction releases
// all of these and calls no core member: it neither stops the core nor unregisters listeners.
//
// Locking: m_Mutex guards both listener maps and is held across the core's add and remove calls.
// A removed proxy is reset only after m_Mutex is released, so the library never holds the map
// mutex and a proxy's mutex at once, except when a listener re-enters from inside its own
// callback (both mutexes are re-entrant). No other operation takes a lock.
class VXCoreCppPrxy final : public IVXCore {
public:
    // Throws VXException when the conversion or the core's factory fails.
    explicit VXCoreCppPrxy(const StartupParams& params);
    ~VXCoreCppPrxy() override;

    void VX_STDCALL Dispose() override;
    VXArray<DeviceSpec> VX_STDCALL GetDeviceList() override;
    const StartupParams& VX_STDCALL GetStartupParams() override;
    void VX_STDCALL AddChangeListener(IDeviceChangeListener* listener) override;
    void VX_STDCALL RemoveChangeListener(IDeviceChangeListener* listener) override;
    void VX_STDCALL
    AddMasterRegistrationStateListener(IMasterRegistrationStateListener* listener) override;
    void VX_STDCALL
    RemoveMasterRegistrationStateListener(IMasterRegistrationStateListener* listener) override;
    void VX_STDCALL RefreshDeviceList() override;
    void VX_STDCALL AddDeviceToMRegistrar() override;
    void VX_STDCALL RemoveDeviceFromMRegistrar(const VXString& deviceID) override;
    void VX_STDCALL RemoveDeviceFromMRegistrar() override;
    int VX_STDCALL Start() override;
    void VX_STDCALL Stop() override;
    void VX_STDCALL EnableP2PMode(bool bEnable) override;
    bool VX_STDCALL IsP2PModeEnabled() override;
    void VX_STDCALL EnableMasterRole(bool bPrimary) override;
    bool VX_STDCALL IsMasterRole() override;
    IVXNotifier* VX_STDCALL GetNotifier() override;
    bool VX_STDCALL RegisterActiveDAVClient(const VXString& deviceId,
                                            IDAVFileService* client) override;
    void VX_STDCALL UnregisterActiveDAVClient(const VXString& deviceId,
                                              IDAVFileService* client) override;

    // The core object behind this proxy, for the factories that take an IVXCore.
    vxrt::Ref<Core::IVXCore> GetManagedCore() const;

    // `core` as this library's own core object, or null when it is null or another
    // implementation of IVXCore.
    static VXCoreCppPrxy* FromInterface(IVXCore* core) noexcept;

private:
    template <class Listener, class Proxy>
    using ListenerMap = std::map<Listener*, vxrt::Ref<Proxy>>;

    template <class Listener, class Proxy, class CoreAdd>
    void AddListener(ListenerMap<Listener, Proxy>& map, Listener* listener, CoreAdd&& coreAdd);
    template <class Listener, class Proxy, class CoreRemove>
    void RemoveListener(ListenerMap<Listener, Proxy>& map, Listener* listener,
                        CoreRemove&& coreRemove);

    // Declared in this order so that destruction releases the mutex, then the master listeners,
    // the device listeners, the parameters and last the core.
    vxrt::Ref<Core::IVXCore> m_core;
    StartupParams m_params;
    ListenerMap<IDeviceChangeListener, DeviceChangeListenerNetPrxy> m_deviceListeners;
    ListenerMap<IMasterRegistrationStateListener, MasterRegistrationStateListenerNetPrxy>
        m_masterListeners;
    // Guards m_deviceListeners and m_masterListeners; held across the core's add and remove
    // calls.
    Platform::RecursiveMutex m_Mutex;
};

}  // namespace Vixora::Facade
