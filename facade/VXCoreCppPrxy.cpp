// VXCoreCppPrxy: the core object's operations on behalf of a native host, and CreateVXCore.
#include "facade/VXCoreCppPrxy.h"

#include <utility>

#include "core/VXCoreFactory.h"
#include "dav_client/DAVFileServiceCppPrxy.h"
#include "facade/StartupParamsConverter.h"
#include "facade/VXNotifierCppPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"
#include "foundation/NativeArray.h"

namespace Vixora::Facade {

using Foundation::BridgedCall;
using Foundation::Converter;
using Foundation::MarshalHelper;
using Foundation::NativeArray;

VXCoreCppPrxy::VXCoreCppPrxy(const StartupParams& params) {
    BridgedCall([&] {
        m_params = params;
        m_core = Core::VXCoreFactory::CreateVXCore(StartupParamsConverter::ToCore(m_params));
    });
}

VXCoreCppPrxy::~VXCoreCppPrxy() = default;

void VX_STDCALL VXCoreCppPrxy::Dispose() {
    delete this;
}

VXArray<DeviceSpec> VX_STDCALL VXCoreCppPrxy::GetDeviceList() {
    return BridgedCall([&] {
        // A null list fails here with the runtime's null-reference exception (code 0).
        const auto devices = m_core->GetDeviceList();
        // A list that no one else holds lets go of each description once converted: one the
        // core does not keep frees its blocks for the native texts of the next device.
        const bool ours = devices.IsOnlyHandle();
        return NativeArray::OfRecords<DeviceSpec>(devices.Length(), [&](int i, DeviceSpec& slot) {
            Converter::Convert(devices[i], slot);
            if (ours) {
                devices[i].Reset();
            }
        });
    });
}

const StartupParams& VX_STDCALL VXCoreCppPrxy::GetStartupParams() {
    return m_params;
}

template <class Listener, class Proxy, class CoreAdd>
void VXCoreCppPrxy::AddListener(ListenerMap<Listener, Proxy>& map, Listener* listener,
                                CoreAdd&& coreAdd) {
    BridgedCall([&] {
        Platform::MutexGuard guard(m_Mutex);
        if (map.find(listener) != map.end()) {
            return;
        }
        auto proxy = vxrt::New<Proxy>(listener);
        map.emplace(listener, proxy);
        // Should the core refuse the proxy, the entry stays: a later Remove asks the core to
        // remove this very proxy.
        coreAdd(proxy);
    });
}

template <class Listener, class Proxy, class CoreRemove>
void VXCoreCppPrxy::RemoveListener(ListenerMap<Listener, Proxy>& map, Listener* listener,
                                   CoreRemove&& coreRemove) {
    // The strong handle taken from the entry keeps the proxy alive until it has been reset.
    const vxrt::Ref<Proxy> removed = BridgedCall([&] {
        Platform::MutexGuard guard(m_Mutex);
        const auto it = map.find(listener);
        if (it == map.end()) {
            return vxrt::Ref<Proxy>();
        }
        vxrt::Ref<Proxy> proxy = it->second;
        coreRemove(proxy);  // when this throws, the entry stays and the proxy stays attached
        // The core may call the listener from inside its remove call, and the listener may remove
        // (and even add) itself there on this thread, so `it` can be stale: look the entry up
        // again and erase it only if it still holds this proxy.
        const auto current = map.find(listener);
        if (current != map.end() && current->second.SameObject(proxy)) {
            map.erase(current);
        }
        return proxy;
    });
    // Only now, with m_Mutex released: waits for a delivery under way, then cuts the proxy off.
    if (removed) {
        removed->ResetListener();
    }
}

void VX_STDCALL VXCoreCppPrxy::AddChangeListener(IDeviceChangeListener* listener) {
    AddListener(m_deviceListeners, listener,
                [&](const auto& proxy) { m_core->AddChangeListener(proxy); });
}

void VX_STDCALL VXCoreCppPrxy::RemoveChangeListener(IDeviceChangeListener* listener) {
    RemoveListener(m_deviceListeners, listener,
                   [&](const auto& proxy) { m_core->RemoveChangeListener(proxy); });
}

void VX_STDCALL
VXCoreCppPrxy::AddMasterRegistrationStateListener(IMasterRegistrationStateListener* listener) {
    AddListener(m_masterListeners, listener,
                [&](const auto& proxy) { m_core->AddMasterRegistrationStateListener(proxy); });
}

void VX_STDCALL
VXCoreCppPrxy::RemoveMasterRegistrationStateListener(IMasterRegistrationStateListener* listener) {
    RemoveListener(m_masterListeners, listener, [&](const auto& proxy) {
        m_core->RemoveMasterRegistrationStateListener(proxy);
    });
}

void VX_STDCALL VXCoreCppPrxy::RefreshDeviceList() {
    BridgedCall([&] { m_core->RefreshDeviceList(); });
}

void VX_STDCALL VXCoreCppPrxy::AddDeviceToMRegistrar() {
    BridgedCall([&] { m_core->AddDeviceToMRegistrar(); });
}

void VX_STDCALL VXCoreCppPrxy::RemoveDeviceFromMRegistrar(const VXString& deviceID) {
    BridgedCall([&] { m_core->RemoveDeviceFromMRegistrar(MarshalHelper::ToCoreString(deviceID)); });
}

void VX_STDCALL VXCoreCppPrxy::RemoveDeviceFromMRegistrar() {
    BridgedCall([&] { m_core->RemoveDeviceFromMRegistrar(); });
}

int VX_STDCALL VXCoreCppPrxy::Start() {
    return BridgedCall([&] { return m_core->Start(); });
}

void VX_STDCALL VXCoreCppPrxy::Stop() {
    BridgedCall([&] { m_core->Stop(); });
}

void VX_STDCALL VXCoreCppPrxy::EnableP2PMode(bool bEnable) {
    BridgedCall([&] { m_core->EnableP2PMode(bEnable); });
}

bool VX_STDCALL VXCoreCppPrxy::IsP2PModeEnabled() {
    return BridgedCall([&] { return m_core->IsP2PModeEnabled(); });
}

void VX_STDCALL VXCoreCppPrxy::EnableMasterRole(bool bPrimary) {
    BridgedCall([&] { m_core->EnableMasterRole(bPrimary); });
}

bool VX_STDCALL VXCoreCppPrxy::IsMasterRole() {
    return BridgedCall([&] { return m_core->IsMasterRole(); });
}

// Runs in the bridged-call frame like every other operation; each call makes a new proxy.
IVXNotifier* VX_STDCALL VXCoreCppPrxy::GetNotifier() {
    return BridgedCall([&]() -> IVXNotifier* {
        auto notifier = m_core->GetNotifier();
        if (notifier.IsNull()) {
            return nullptr;
        }
        return new VXNotifierCppPrxy(std::move(notifier));
    });
}

// Active DAV clients come with the DAV client bridge; until then nothing reaches the core.
namespace {

// The core client behind `client` when it is one of the library's own DAV clients with a core
// client, else null: a host's own file service has no core client to hand over.
vxrt::Ref<Core::IDAVFileService> ManagedClient(IDAVFileService* client) {
    auto* own = DAVClient::DAVFileServiceCppPrxy::FromInterface(client);
    return own == nullptr ? vxrt::Ref<Core::IDAVFileService>() : own->GetManagedInstance();
}

}  // namespace

bool VX_STDCALL VXCoreCppPrxy::RegisterActiveDAVClient(const VXString& deviceId,
                                                       IDAVFileService* client) {
    if (ManagedClient(client).IsNull()) {
        return false;
    }
    return BridgedCall([&] {
        return m_core->RegisterActiveDAVClient(MarshalHelper::ToCoreString(deviceId),
                                               ManagedClient(client));
    });
}

void VX_STDCALL VXCoreCppPrxy::UnregisterActiveDAVClient(const VXString& deviceId,
                                                         IDAVFileService* client) {
    if (ManagedClient(client).IsNull()) {
        return;
    }
    BridgedCall([&] {
        m_core->UnregisterActiveDAVClient(MarshalHelper::ToCoreString(deviceId),
                                          ManagedClient(client));
    });
}

vxrt::Ref<Core::IVXCore> VXCoreCppPrxy::GetManagedCore() const {
    return m_core;
}

VXCoreCppPrxy* VXCoreCppPrxy::FromInterface(IVXCore* core) noexcept {
    return dynamic_cast<VXCoreCppPrxy*>(core);
}

}  // namespace Vixora::Facade

Vixora::IVXCore* VX_CDECL CreateVXCore(const Vixora::StartupParams& params) {
    // The frame also covers the allocation; a VXException from the constructor passes as it is.
    return Vixora::Foundation::BridgedCall(
        [&]() -> Vixora::IVXCore* { return new Vixora::Facade::VXCoreCppPrxy(params); });
}
