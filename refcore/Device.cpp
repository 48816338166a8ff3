// A device: joining and leaving the network, what it sees, and its events.
#include "refcore/Device.h"

#include <algorithm>

#include "core/VXCoreException.h"
#include "refcore/DeviceRecordConverter.h"

namespace Vixora::RefCore {

using Core::ConnectionState;
using Core::ErrorCode;
using Core::IVXDeviceChangeListener;
using Core::VXCoreException;
using Core::VXServiceSpec;

namespace {

[[noreturn]] void Fail(ErrorCode code, const char16_t* message) {
    throw VXCoreException(code, vxrt::String(message));
}

const char16_t* ServicePath(VXServiceSpec::ServiceType type) {
    switch (type) {
        case VXServiceSpec::ServiceType::Info:
            return u"info";
        case VXServiceSpec::ServiceType::FileService:
            return u"dav";
        case VXServiceSpec::ServiceType::Notifier:
            return u"notifier";
        case VXServiceSpec::ServiceType::MediaServer:
            return u"media";
        case VXServiceSpec::ServiceType::Custom:
            return u"custom";
        default:
            return u"service";
    }
}

const char16_t* Protocol(VXServiceSpec::ServiceType type) {
    switch (type) {
        case VXServiceSpec::ServiceType::Info:
            return u"vx-info/1";
        case VXServiceSpec::ServiceType::FileService:
            return u"webdav";
        case VXServiceSpec::ServiceType::Notifier:
            return u"vx-notify/1";
        default:
            return u"vx/1";
    }
}

std::u16string TextOf(const vxrt::String& s) {
    return s.IsNull() ? std::u16string() : std::u16string(s.View());
}

}  // namespace

Device::Device(DeviceSettings settings, INetwork& network)
    : m_settings(std::move(settings)),
      m_network(network),
      m_deviceListeners(std::make_shared<ListenerSet<IVXDeviceChangeListener>>()),
      m_registrationListeners(
          std::make_shared<ListenerSet<Core::IVXMasterRegistrationStateListener>>()) {}

Device::~Device() {
    bool started = false;
    {
        std::lock_guard lock(m_Mutex);
        started = m_started;
        m_started = false;
    }
    if (started) {
        m_network.Leave(m_settings.deviceId);
    }
}

std::vector<ServiceRecord> Device::DescribeServices() {
    std::vector<ServiceRecord> records;
    const auto& id = m_settings.deviceId;
    for (std::size_t i = 0; i < m_settings.services.size(); ++i) {
        auto spec = m_settings.services[i]->get_ServiceSpec();
        const auto type = spec ? spec->get_Type() : VXServiceSpec::ServiceType::None;
        std::u16string protocol = spec ? TextOf(spec->get_Protocol()) : std::u16string();
        if (protocol.empty()) {
            protocol = Protocol(type);
        }
        const std::u16string path =
            std::u16string(u"services/") + ServicePath(type) + u"/" +
            std::u16string(vxrt::String::FromUtf8(std::to_string(i)).View());
        records.push_back(ServiceRecord{static_cast<std::int32_t>(type),
                                        m_network.ServiceUrl(id, path), std::move(protocol)});
    }
    std::vector<VXServiceSpec::ServiceType> predefined = m_settings.predefinedServices;
    if (predefined.empty()) {
        predefined = {VXServiceSpec::ServiceType::Info, VXServiceSpec::ServiceType::Notifier};
    }
    for (auto type : predefined) {
        records.push_back(ServiceRecord{static_cast<std::int32_t>(type),
                                        m_network.ServiceUrl(id, ServicePath(type)),
                                        Protocol(type)});
    }
    return records;
}

DeviceRecord Device::OwnRecordLocked() const {
    DeviceRecord r;
    r.id = m_settings.deviceId;
    r.name = m_settings.deviceName;
    r.type = m_settings.deviceType;
    r.status = u"online";
    r.osVersion = u"vxrt";
    r.isPrimary = m_masterRole;
    r.services = m_services;
    r.broadcastDiscovery = m_settings.enableBroadcastDiscovery;
    r.peerToPeer = m_peerToPeer;
    return r;
}

void Device::RequireStartedLocked() const {
    if (!m_started) {
        Fail(ErrorCode::NotStarted, u"The core is not started.");
    }
}

std::int32_t Device::Start() {
    std::lock_guard life(m_lifecycleMutex);
    {
        std::lock_guard lock(m_Mutex);
        if (m_started) {
            Fail(ErrorCode::AlreadyStarted, u"The core is started already.");
        }
    }
    if (m_settings.deviceId.empty()) {
        Fail(ErrorCode::InvalidArgument, u"A device needs an id to start.");
    }
    auto services = DescribeServices();
    DeviceRecord record;
    {
        std::lock_guard lock(m_Mutex);
        m_services = std::move(services);
        record = OwnRecordLocked();
    }
    // Throws AlreadyExists when the id is taken; the device then stays stopped.
    m_network.Join(record, weak_from_this());
    std::lock_guard lock(m_Mutex);
    m_started = true;
    ResyncLocked();
    return static_cast<std::int32_t>(m_seen.size());
}

void Device::Stop() {
    {
        std::lock_guard life(m_lifecycleMutex);
        {
            std::lock_guard lock(m_Mutex);
            if (!m_started) {
                return;
            }
            m_started = false;
            // Everything seen goes: each device loses its connection, then disappears.
            for (auto& gone : m_seen) {
                PostDeviceEvent([id = gone.id](IVXDeviceChangeListener& l) {
                    l.OnConnectionStateChanged(vxrt::String(id), ConnectionState::Disconnected);
                });
                PostDeviceEvent([id = gone.id](IVXDeviceChangeListener& l) {
                    l.OnDeviceRemoved(vxrt::String(id));
                });
            }
            m_seen.clear();
        }
        m_network.Leave(m_settings.deviceId);
    }
    m_dispatcher.Flush();
}

void Device::OnDirectoryChanged() {
    std::lock_guard lock(m_Mutex);
    if (m_started) {
        ResyncLocked();
    }
}

void Device::ResyncLocked() {
    const DeviceRecord self = OwnRecordLocked();
    std::vector<DeviceRecord> now;
    for (auto& r : m_network.Directory()) {
        if (self.Sees(r)) {
            now.push_back(std::move(r));
        }
    }
    // Gone: seen before, not now.
    for (const auto& before : m_seen) {
        auto still = std::find_if(now.begin(), now.end(),
                                  [&](const DeviceRecord& r) { return r.id == before.id; });
        if (still == now.end()) {
            PostDeviceEvent([id = before.id](IVXDeviceChangeListener& l) {
                l.OnConnectionStateChanged(vxrt::String(id), ConnectionState::Disconnected);
            });
            PostDeviceEvent([id = before.id](IVXDeviceChangeListener& l) {
                l.OnDeviceRemoved(vxrt::String(id));
            });
        }
    }
    // New or changed, in the directory's order. The view keeps the order of appearance.
    std::vector<DeviceRecord> seen;
    for (const auto& before : m_seen) {
        auto still = std::find_if(now.begin(), now.end(),
                                  [&](const DeviceRecord& r) { return r.id == before.id; });
        if (still != now.end()) {
            if (!(*still == before)) {
                PostDeviceEvent([record = *still](IVXDeviceChangeListener& l) {
                    l.OnDeviceChanged(DeviceRecordConverter::ToSpec(record));
                });
            }
            seen.push_back(*still);
        }
    }
    for (const auto& r : now) {
        auto known = std::find_if(m_seen.begin(), m_seen.end(),
                                  [&](const DeviceRecord& b) { return b.id == r.id; });
        if (known == m_seen.end()) {
            PostDeviceEvent([record = r](IVXDeviceChangeListener& l) {
                l.OnDeviceAdded(DeviceRecordConverter::ToSpec(record));
            });
            PostDeviceEvent([id = r.id](IVXDeviceChangeListener& l) {
                l.OnConnectionStateChanged(vxrt::String(id), ConnectionState::Connected);
            });
            seen.push_back(r);
        }
    }
    m_seen = std::move(seen);
}

void Device::PostDeviceEvent(std::function<void(IVXDeviceChangeListener&)> deliver) {
    // The delivery holds the listener set, never the device: a device may go while its events
    // are queued.
    m_dispatcher.Post([listeners = m_deviceListeners, deliver = std::move(deliver)] {
        for (const auto& listener : listeners->Snapshot()) {
            try {
                deliver(*listener);
            } catch (...) {
                // A failing listener neither stops the others nor the event thread.
            }
        }
    });
}

vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>> Device::GetDeviceList() {
    std::lock_guard lock(m_Mutex);
    RequireStartedLocked();
    auto list =
        vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>>::New(static_cast<std::int32_t>(m_seen.size()));
    for (std::int32_t i = 0; i < list.Length(); ++i) {
        list[i] = DeviceRecordConverter::ToSpec(m_seen[static_cast<std::size_t>(i)]);
    }
    return list;
}

void Device::AddChangeListener(vxrt::Ref<IVXDeviceChangeListener> listener) {
    if (!listener) {
        Fail(ErrorCode::InvalidArgument, u"A listener is needed.");
    }
    m_deviceListeners->Add(std::move(listener));
}

void Device::RemoveChangeListener(vxrt::Ref<IVXDeviceChangeListener> listener) {
    m_deviceListeners->Remove(listener);
}

void Device::AddMasterRegistrationStateListener(
    vxrt::Ref<Core::IVXMasterRegistrationStateListener> listener) {
    if (!listener) {
        Fail(ErrorCode::InvalidArgument, u"A listener is needed.");
    }
    m_registrationListeners->Add(std::move(listener));
}

void Device::RemoveMasterRegistrationStateListener(
    vxrt::Ref<Core::IVXMasterRegistrationStateListener> listener) {
    m_registrationListeners->Remove(listener);
}

void Device::RefreshDeviceList() {
    std::lock_guard lock(m_Mutex);
    RequireStartedLocked();
    ResyncLocked();
}

void Device::Reannounce() {
    DeviceRecord record;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_started) {
            return;
        }
        record = OwnRecordLocked();
    }
    m_network.Update(record);
}

void Device::EnableP2PMode(bool bEnable) {
    std::lock_guard life(m_lifecycleMutex);
    {
        std::lock_guard lock(m_Mutex);
        m_peerToPeer = bEnable;
    }
    Reannounce();
}

bool Device::IsP2PModeEnabled() {
    std::lock_guard lock(m_Mutex);
    return m_peerToPeer;
}

void Device::EnableMasterRole(bool bPrimary) {
    std::lock_guard life(m_lifecycleMutex);
    {
        std::lock_guard lock(m_Mutex);
        m_masterRole = bPrimary;
    }
    Reannounce();
}

bool Device::IsMasterRole() {
    std::lock_guard lock(m_Mutex);
    return m_masterRole;
}

void Device::AddDeviceToMRegistrar() {
    Fail(ErrorCode::NotSupported, u"Registrars are not available in this core yet.");
}

void Device::RemoveDeviceFromMRegistrar(vxrt::String) {
    Fail(ErrorCode::NotSupported, u"Registrars are not available in this core yet.");
}

void Device::RemoveDeviceFromMRegistrar() {
    Fail(ErrorCode::NotSupported, u"Registrars are not available in this core yet.");
}

vxrt::Ref<Core::IVXNotifier> Device::GetNotifier() {
    Fail(ErrorCode::NotSupported, u"The notifier is not available in this core yet.");
}

bool Device::RegisterActiveDAVClient(vxrt::String, vxrt::Ref<Core::IDAVFileService>) {
    Fail(ErrorCode::NotSupported, u"DAV clients are not available in this core yet.");
}

void Device::UnregisterActiveDAVClient(vxrt::String, vxrt::Ref<Core::IDAVFileService>) {
    Fail(ErrorCode::NotSupported, u"DAV clients are not available in this core yet.");
}

}  // namespace Vixora::RefCore
