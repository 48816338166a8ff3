// FakeVXCore: the scriptable core object.
#include "tests/fakecore/FakeVXCore.h"

#include <algorithm>

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

namespace {
// Removes only the first entry that is the same object, by identity and not equality. A listener
// added twice needs two removals, and an absent one is a no-op.
template <class T>
void Erase(std::vector<vxrt::Ref<T>>& list, const vxrt::Ref<T>& item) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const vxrt::Ref<T>& r) { return r.SameObject(item); });
    if (it != list.end()) {
        list.erase(it);
    }
}
// Logs a listener or client only as "null" or "object".
std::string Obj(const auto& ref) {
    return ref.IsNull() ? "null" : "object";
}
}  // namespace

// deviceList starts as a length-0 array, so GetDeviceList answers empty rather than null by
// default.
FakeVXCore::FakeVXCore() : deviceList(vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>>::New(0)) {}
FakeVXCore::~FakeVXCore() = default;

vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>> FakeVXCore::GetDeviceList() {
    // A true answer gives a null list instead of deviceList.
    if (Script::Get().Enter("IVXCore.GetDeviceList")) {
        return nullptr;
    }
    return deviceList;
}

void FakeVXCore::AddChangeListener(vxrt::Ref<Core::IVXDeviceChangeListener> listener) {
    // Enter's answer is ignored: the listener is registered either way.
    Script::Get().Enter("IVXCore.AddChangeListener", Obj(listener));
    {
        // The inner scope releases m_Mutex before the hook runs. The hook may call DeviceListeners
        // or RemoveChangeListener, which relock the non-recursive std::mutex and would deadlock if
        // it were still held.
        std::lock_guard lock(m_Mutex);
        m_deviceListeners.push_back(listener);
    }
    if (onDeviceListenerAdded) {
        onDeviceListenerAdded(listener);
    }
}

void FakeVXCore::RemoveChangeListener(vxrt::Ref<Core::IVXDeviceChangeListener> listener) {
    Script::Get().Enter("IVXCore.RemoveChangeListener", Obj(listener));
    // The hook runs before the erase and without the lock, so snapshots taken inside it still
    // include the listener being removed.
    if (onDeviceListenerRemoving) {
        onDeviceListenerRemoving(listener);
    }
    std::lock_guard lock(m_Mutex);
    // The list is changed only under m_Mutex, matching the snapshots taken by DeviceListeners.
    Erase(m_deviceListeners, listener);
}

void FakeVXCore::AddMasterRegistrationStateListener(
    vxrt::Ref<Core::IVXMasterRegistrationStateListener> listener) {
    Script::Get().Enter("IVXCore.AddMasterRegistrationStateListener", Obj(listener));
    {
        std::lock_guard lock(m_Mutex);
        // Same pattern as AddChangeListener: add under the lock, then call the hook outside it.
        m_masterListeners.push_back(listener);
    }
    if (onMasterListenerAdded) {
        onMasterListenerAdded(listener);
    }
}

void FakeVXCore::RemoveMasterRegistrationStateListener(
    vxrt::Ref<Core::IVXMasterRegistrationStateListener> listener) {
    Script::Get().Enter("IVXCore.RemoveMasterRegistrationStateListener", Obj(listener));
    // Same order as RemoveChangeListener: the hook first, then removal under the lock.
    if (onMasterListenerRemoving) {
        onMasterListenerRemoving(listener);
    }
    std::lock_guard lock(m_Mutex);
    Erase(m_masterListeners, listener);
}

void FakeVXCore::RefreshDeviceList() {
    // Only logs; no events are raised, so tests drive changes through the Raise members.
    Script::Get().Enter("IVXCore.RefreshDeviceList");
}

void FakeVXCore::AddDeviceToMRegistrar() {
    Script::Get().Enter("IVXCore.AddDeviceToMRegistrar");
}

void FakeVXCore::RemoveDeviceFromMRegistrar(vxrt::String deviceID) {
    Script::Get().Enter("IVXCore.RemoveDeviceFromMRegistrar", Script::Arg(deviceID));
}

void FakeVXCore::RemoveDeviceFromMRegistrar() {
    // This overload logs no args, which tells it apart from the one taking a device id.
    Script::Get().Enter("IVXCore.RemoveDeviceFromMRegistrar");
}

std::int32_t FakeVXCore::Start() {
    // Enter's answer does not affect the result: started becomes true and startResult is returned.
    // For example, a startResult of -1 gives -1 while started still reads true.
    Script::Get().Enter("IVXCore.Start");
    started = true;
    return startResult;
}

void FakeVXCore::Stop() {
    Script::Get().Enter("IVXCore.Stop");
    // Clears started whatever Enter answers.
    started = false;
}

void FakeVXCore::EnableP2PMode(bool bEnable) {
    Script::Get().Enter("IVXCore.EnableP2PMode", Script::Arg(bEnable));
    p2pEnabled = bEnable;
}

bool FakeVXCore::IsP2PModeEnabled() {
    Script::Get().Enter("IVXCore.IsP2PModeEnabled");
    // Enter's answer is ignored; the stored flag is returned.
    return p2pEnabled;
}

void FakeVXCore::EnableMasterRole(bool bPrimary) {
    Script::Get().Enter("IVXCore.EnableMasterRole", Script::Arg(bPrimary));
    masterRole = bPrimary;
}

bool FakeVXCore::IsMasterRole() {
    Script::Get().Enter("IVXCore.IsMasterRole");
    return masterRole;
}

vxrt::Ref<Core::IVXNotifier> FakeVXCore::GetNotifier() {
    // A true answer gives a null notifier; otherwise the stored one, which is null by default.
    if (Script::Get().Enter("IVXCore.GetNotifier")) {
        return nullptr;
    }
    return notifier;
}

bool FakeVXCore::RegisterActiveDAVClient(vxrt::String deviceId,
                                         vxrt::Ref<Core::IDAVFileService> client) {
    Script::Get().Enter("IVXCore.RegisterActiveDAVClient",
                        Script::Arg(deviceId) + "," + Obj(client));
    // Recorded whatever Enter answers. registerActiveResult is true by default, so registration
    // succeeds unless the test changes it.
    lastActiveClient = client;
    return registerActiveResult;
}

void FakeVXCore::UnregisterActiveDAVClient(vxrt::String deviceId,
                                           vxrt::Ref<Core::IDAVFileService> client) {
    // Only logs; lastActiveClient keeps the last registered client.
    Script::Get().Enter("IVXCore.UnregisterActiveDAVClient",
                        Script::Arg(deviceId) + "," + Obj(client));
}

std::vector<vxrt::Ref<Core::IVXDeviceChangeListener>> FakeVXCore::DeviceListeners() const {
    // A copy taken under the lock, so callers iterate without holding m_Mutex.
    std::lock_guard lock(m_Mutex);
    return m_deviceListeners;
}

std::vector<vxrt::Ref<Core::IVXMasterRegistrationStateListener>> FakeVXCore::MasterListeners()
    const {
    std::lock_guard lock(m_Mutex);
    return m_masterListeners;
}

void FakeVXCore::RaiseDeviceAdded(const vxrt::Ref<Core::VXDeviceSpec>& spec) {
    // Loops over the snapshot, so listeners may add or remove themselves during the event without
    // deadlock. A listener removed mid-loop still receives this call.
    for (const auto& l : DeviceListeners()) {
        l->OnDeviceAdded(spec);
    }
}

void FakeVXCore::RaiseDeviceRemoved(const vxrt::String& deviceId) {
    for (const auto& l : DeviceListeners()) {
        l->OnDeviceRemoved(deviceId);
    }
}

void FakeVXCore::RaiseDeviceChanged(const vxrt::Ref<Core::VXDeviceSpec>& spec) {
    for (const auto& l : DeviceListeners()) {
        l->OnDeviceChanged(spec);
    }
}

void FakeVXCore::RaiseConnectionStateChanged(const vxrt::String& deviceId,
                                             Core::ConnectionState state) {
    for (const auto& l : DeviceListeners()) {
        l->OnConnectionStateChanged(deviceId, state);
    }
}

void FakeVXCore::RaiseRegistrationStateChanged(const vxrt::String& username, bool bOn) {
    // Registration events go only to the master listeners, not the device listeners.
    for (const auto& l : MasterListeners()) {
        l->VXRegistrationStateChanged(username, bOn);
    }
}

void FakeVXCore::RaiseRegistrationFailed(
    const vxrt::Ref<Core::VXCoreStartupParams::RegistrarHost>& host, const vxrt::String& username,
    const vxrt::String& password) {
    for (const auto& l : MasterListeners()) {
        l->VXRegistrationFailed(host, username, password);
    }
}

}  // namespace Vixora::FakeCore
