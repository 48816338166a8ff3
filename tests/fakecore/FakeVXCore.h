// FakeVXCore: a scriptable core object that records its listeners and raises events on them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/IVXCore.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Every member enters the script first ("IVXCore.<Member>"), so any of them can be made to fail;
// a member scripted to return null returns a null list or notifier. The public fields are the
// answers; the listener lists are guarded, so events may be raised from any thread while
// listeners are added and removed. Events are raised outside the lock, on a snapshot.
class VXFAKE_API FakeVXCore : public Core::IVXCore {
public:
    FakeVXCore();
    ~FakeVXCore() override;

    vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>> GetDeviceList() override;
    void AddChangeListener(vxrt::Ref<Core::IVXDeviceChangeListener> listener) override;
    void RemoveChangeListener(vxrt::Ref<Core::IVXDeviceChangeListener> listener) override;
    void AddMasterRegistrationStateListener(
        vxrt::Ref<Core::IVXMasterRegistrationStateListener> listener) override;
    void RemoveMasterRegistrationStateListener(
        vxrt::Ref<Core::IVXMasterRegistrationStateListener> listener) override;
    void RefreshDeviceList() override;
    void AddDeviceToMRegistrar() override;
    void RemoveDeviceFromMRegistrar(vxrt::String deviceID) override;
    void RemoveDeviceFromMRegistrar() override;
    std::int32_t Start() override;
    void Stop() override;
    void EnableP2PMode(bool bEnable) override;
    bool IsP2PModeEnabled() override;
    void EnableMasterRole(bool bPrimary) override;
    bool IsMasterRole() override;
    vxrt::Ref<Core::IVXNotifier> GetNotifier() override;
    bool RegisterActiveDAVClient(vxrt::String deviceId,
                                 vxrt::Ref<Core::IDAVFileService> client) override;
    void UnregisterActiveDAVClient(vxrt::String deviceId,
                                   vxrt::Ref<Core::IDAVFileService> client) override;

    // Snapshots of the registered listeners, in registration order.
    std::vector<vxrt::Ref<Core::IVXDeviceChangeListener>> DeviceListeners() const;
    std::vector<vxrt::Ref<Core::IVXMasterRegistrationStateListener>> MasterListeners() const;

    // Raise an event on every registered listener, on the calling thread.
    void RaiseDeviceAdded(const vxrt::Ref<Core::VXDeviceSpec>& spec);
    void RaiseDeviceRemoved(const vxrt::String& deviceId);
    void RaiseDeviceChanged(const vxrt::Ref<Core::VXDeviceSpec>& spec);
    void RaiseConnectionStateChanged(const vxrt::String& deviceId, Core::ConnectionState state);
    void RaiseRegistrationStateChanged(const vxrt::String& username, bool bOn);
    void RaiseRegistrationFailed(const vxrt::Ref<Core::VXCoreStartupParams::RegistrarHost>& host,
                                 const vxrt::String& username, const vxrt::String& password);

    // Answers. deviceList starts empty (not null); the notifier starts null.
    vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>> deviceList;
    std::int32_t startResult = 0;
    vxrt::Ref<Core::IVXNotifier> notifier;
    bool registerActiveResult = true;
    // The client that RegisterActiveDAVClient was given last.
    vxrt::Ref<Core::IDAVFileService> lastActiveClient;
    // A core that greets each new listener at once: called by the add members on the adding
    // thread, after the listener is registered and outside the lists' lock. Unset: no call.
    std::function<void(const vxrt::Ref<Core::IVXDeviceChangeListener>&)> onDeviceListenerAdded;
    std::function<void(const vxrt::Ref<Core::IVXMasterRegistrationStateListener>&)>
        onMasterListenerAdded;
    // A core that calls a listener one last time while removing it: called by the remove members
    // on the removing thread, before the listener leaves the list and outside the lists' lock.
    std::function<void(const vxrt::Ref<Core::IVXDeviceChangeListener>&)> onDeviceListenerRemoving;
    std::function<void(const vxrt::Ref<Core::IVXMasterRegistrationStateListener>&)>
        onMasterListenerRemoving;
    // State changed by the members.
    bool started = false;
    bool p2pEnabled = false;
    bool masterRole = false;

private:
    mutable std::mutex m_Mutex;  // guards the two listener lists
    std::vector<vxrt::Ref<Core::IVXDeviceChangeListener>> m_deviceListeners;
    std::vector<vxrt::Ref<Core::IVXMasterRegistrationStateListener>> m_masterListeners;
};

}  // namespace Vixora::FakeCore
