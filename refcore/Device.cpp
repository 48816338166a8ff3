// A device: joining and leaving the network, what it sees, and its events.
#include "refcore/Device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/VXCoreException.h"
#include "refcore/DAVChangeRelay.h"
#include "refcore/DAVClient.h"
#include "refcore/DAVRecordConverter.h"
#include "refcore/DAVRequestHandler.h"
#include "refcore/DAVService.h"
#include "refcore/DeviceRecordConverter.h"
#include "refcore/Notifier.h"
#include "refcore/dnssd/DnsSdAnnouncer.h"
#include "refcore/tls/DeviceIdentity.h"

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

// Where the device keeps its TLS identity: its own folder, named by its id, below the folder of
// local devices. An id that is not one plain file name (a separator, "." or "..") would name a
// folder elsewhere, so it is refused.
std::filesystem::path IdentityFolder(const std::u16string& devicesFolder,
                                     const std::u16string& deviceId) {
    if (deviceId == u"." || deviceId == u".." ||
        deviceId.find_first_of(u"/\\") != std::u16string::npos ||
        deviceId.find(u'\0') != std::u16string::npos) {
        Fail(ErrorCode::InvalidArgument,
             u"A device id that is not a plain file name cannot name the device's folder.");
    }
    return std::filesystem::path(vxrt::String(devicesFolder).ToUtf8()) /
           vxrt::String(deviceId).ToUtf8();
}

// Where the device keeps the certificates it trusts: its own folder when it has one, else the
// user's (an empty path).
std::filesystem::path PinsFolder(const DeviceSettings& settings) {
    if (settings.absolutePathOfLocalDevices.empty()) {
        return {};
    }
    try {
        return IdentityFolder(settings.absolutePathOfLocalDevices, settings.deviceId);
    } catch (const Core::VXCoreException&) {
        return {};  // an id that names no folder: Start refuses it
    }
}

// The DNS-SD announcement of the file services that `http` serves; null without an endpoint or
// without file services.
std::unique_ptr<DnsSdAnnouncer> AnnounceShares(const DeviceSettings& settings,
                                               const HttpEndpoint* http) {
    std::vector<DnsSdAnnouncer::Share> shares;
    for (std::size_t i = 0; http != nullptr && i < settings.services.size(); ++i) {
        if (settings.services[i].As<DAVService>()) {
            shares.push_back({vxrt::String(settings.deviceName).ToUtf8(), http->Port(),
                              HttpEndpoint::ServicePath(i) + "/",
                              vxrt::String(settings.deviceId).ToUtf8(),
                              HttpEndpoint::EncryptionRequired()});
        }
    }
    if (shares.empty()) {
        return nullptr;
    }
    return std::make_unique<DnsSdAnnouncer>(HttpEndpoint::DefaultAddress(), std::move(shares));
}

// How many devices a registrar holds at most: VX_REGISTRAR_MAX_DEVICES (1 to 1 000 000, digits
// only), else 4096. One more is refused, so that registrations cannot grow it without end.
std::size_t MaxRegisteredDevices() {
    constexpr std::size_t kDefault = 4096;
    const char* text = std::getenv("VX_REGISTRAR_MAX_DEVICES");
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length == 0 || length > 7 || std::strspn(text, "0123456789") != length) {
        return kDefault;
    }
    const auto value = std::strtoul(text, nullptr, 10);
    return value >= 1 && value <= 1'000'000 ? value : kDefault;
}

// The longest device id a registrar keeps, in UTF-16 units: with the bound on their number, a
// registrar's table stays within a few MiB.
constexpr std::size_t kMaxRegisteredIdLength = 1024;

std::u16string TextOf(const vxrt::String& s) {
    return s.IsNull() ? std::u16string() : std::u16string(s.View());
}

}  // namespace

Device::Device(DeviceSettings settings, INetwork& network)
    : m_settings(std::move(settings)),
      m_network(network),
      m_deviceListeners(std::make_shared<ListenerSet<IVXDeviceChangeListener>>()),
      m_registrationListeners(
          std::make_shared<ListenerSet<Core::IVXMasterRegistrationStateListener>>()),
      m_webdav(
          [this]() -> std::optional<WebDAVClient::Credentials> {
              auto c = AskCredentials();
              if (!c.given) {
                  return std::nullopt;
              }
              return WebDAVClient::Credentials{c.userName, c.password};
          },
          std::chrono::seconds(30), PinsFolder(m_settings)) {}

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
    m_dnssd.reset();
    m_http.reset();
    // Nothing may stay registered with a host's file service or subscribed elsewhere.
    std::vector<ChangeSink> sinks;
    {
        std::lock_guard lock(m_Mutex);
        sinks.swap(m_changeSinks);
    }
    for (const auto& sink : sinks) {
        m_network.Unsubscribe(sink.servingId, sink.serviceUrl, m_settings.deviceId);
    }
    {
        std::lock_guard subscriptions(m_subscriptionMutex);
        EndServedSubscriptions();
    }
    // The core is done with the host objects it kept: the listeners still registered and the
    // credentials provider. (The startup services end with their last handle.)
    for (const auto& l : m_deviceListeners->Clear()) {
        DAVRecordConverter::DisposeReceived(l);
    }
    for (const auto& l : m_registrationListeners->Clear()) {
        DAVRecordConverter::DisposeReceived(l);
    }
    DAVRecordConverter::DisposeReceived(m_settings.credentialsProvider);
}

std::vector<ServiceRecord> Device::DescribeServices() {
    std::vector<ServiceRecord> records;
    const auto& id = m_settings.deviceId;
    for (std::size_t i = 0; i < m_settings.services.size(); ++i) {
        vxrt::Ref<VXServiceSpec> spec;
        try {
            spec = m_settings.services[i]->get_ServiceSpec();
        } catch (...) {
            // A service that cannot describe itself is listed as one of no known kind.
        }
        const auto type = spec ? spec->get_Type() : VXServiceSpec::ServiceType::None;
        std::u16string protocol = spec ? TextOf(spec->get_Protocol()) : std::u16string();
        if (protocol.empty()) {
            protocol = Protocol(type);
        }
        const std::u16string path =
            std::u16string(u"services/") + ServicePath(type) + u"/" +
            std::u16string(vxrt::String::FromUtf8(std::to_string(i)).View());
        const bool overHttp = m_http && m_settings.services[i].As<DAVService>();
        records.push_back(
            ServiceRecord{static_cast<std::int32_t>(type),
                          overHttp ? m_http->ServiceUrl(i) : m_network.ServiceUrl(id, path),
                          std::move(protocol)});
    }
    std::vector<VXServiceSpec::ServiceType> predefined = m_settings.predefinedServices;
    if (predefined.empty()) {
        predefined = {VXServiceSpec::ServiceType::Info, VXServiceSpec::ServiceType::Notifier};
    }
    // The core answers the information service and the notifier itself; a predefined kind it
    // has nothing behind (a file, media or custom service needs the host's service in the
    // startup list) is left out, and each kind is listed once.
    std::vector<VXServiceSpec::ServiceType> listed;
    for (auto type : predefined) {
        if ((type != VXServiceSpec::ServiceType::Info &&
             type != VXServiceSpec::ServiceType::Notifier) ||
            std::find(listed.begin(), listed.end(), type) != listed.end()) {
            continue;
        }
        listed.push_back(type);
        records.push_back(ServiceRecord{static_cast<std::int32_t>(type),
                                        m_network.ServiceUrl(id, ServicePath(type)),
                                        Protocol(type)});
    }
    return records;
}

std::string Device::OpenHttpEndpoint() {
    if (!m_settings.openListeningPort || !HttpEndpoint::Available()) {
        return {};
    }
    // Loaded (or made, on the first start) before anything is opened, so that a folder that
    // cannot be used fails Start with the identity's own error and leaves nothing behind.
    std::shared_ptr<const DeviceIdentity> identity;
    if (!m_settings.absolutePathOfLocalDevices.empty()) {
        identity = DeviceIdentity::LoadOrCreate(
            IdentityFolder(m_settings.absolutePathOfLocalDevices, m_settings.deviceId),
            vxrt::String(m_settings.deviceId).ToUtf8());
    }
    // A device whose credentials provider gives credentials at Start serves its file services
    // only to those who prove them (asked again per request, on the server's threads).
    const bool requiresAuth = AskCredentials().given;
    // Encryption is the process's choice (VX_REQUIRE_ENCRYPTION); it needs the identity, which
    // only a device with a folder of its own has: without one, Start fails rather than serve
    // the files in the clear.
    const bool requiresEncryption = HttpEndpoint::EncryptionRequired();
    std::vector<HttpEndpoint::Service> served;
    for (std::size_t i = 0; i < m_settings.services.size(); ++i) {
        if (auto dav = m_settings.services[i].As<DAVService>()) {
            if (requiresEncryption && !identity) {
                Fail(ErrorCode::InvalidArgument,
                     u"The device's file services require encryption (VX_REQUIRE_ENCRYPTION), "
                     u"which needs a folder for the device's key: set "
                     u"absolutePathOfLocalDevices.");
            }
            dav->SetRequiresAuth(requiresAuth);
            dav->SetRequiresEncryption(requiresEncryption);
            served.push_back(
                HttpEndpoint::Service{i, dav->FileService(), requiresAuth, requiresEncryption});
        }
    }
    auto utf8 = [](const Credentials& c) -> std::optional<std::pair<std::string, std::string>> {
        if (!c.given) {
            return std::nullopt;
        }
        return std::make_pair(vxrt::String(c.userName).ToUtf8(), vxrt::String(c.password).ToUtf8());
    };
    m_http = std::make_unique<HttpEndpoint>(
        HttpEndpoint::DefaultAddress(),
        static_cast<std::uint16_t>(std::clamp(m_settings.listeningPort, 0, 65535)), served,
        weak_from_this(), [this, utf8] { return utf8(AskCredentials()); },
        // A registering device proves the registrar's own credentials, those it read at Start
        // or when the master role was switched on; none while it runs no registrar.
        [this, utf8]() -> std::optional<std::pair<std::string, std::string>> {
            std::lock_guard lock(m_Mutex);
            if (!m_started || OwnRecordLocked().registrarPort == 0) {
                return std::nullopt;
            }
            return utf8(m_registrarCredentials);
        },
        identity);
    return identity ? identity->Fingerprint() : std::string();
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
    for (const auto& [registrar, user] : m_registrations) {
        r.registrarIds.push_back(registrar);
    }
    // A registrar is reached where the device listens: the port its server was given when it
    // serves over HTTP (the one the system picked for port 0), else the configured one.
    const std::int32_t port = m_httpPort > 0 ? m_httpPort : m_settings.listeningPort;
    if (m_masterRole && m_settings.openListeningPort && port > 0) {
        r.registrarPort = port;
    }
    r.httpPort = m_httpPort;
    r.fingerprint = m_fingerprint;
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
    auto fingerprint = OpenHttpEndpoint();
    auto services = DescribeServices();
    // A registrar's credentials: asked only of a device in the master role.
    auto credentials = IsMasterRole() ? AskCredentials() : Credentials{};
    DeviceRecord record;
    {
        std::lock_guard lock(m_Mutex);
        m_services = std::move(services);
        m_httpPort = m_http ? m_http->Port() : 0;
        m_fingerprint = std::move(fingerprint);
        m_httpChanges = m_http ? m_http->Changes() : nullptr;
        m_registrarCredentials = std::move(credentials);
        m_maxRegistered = MaxRegisteredDevices();
        record = OwnRecordLocked();
        ++m_revision;
    }
    // Throws AlreadyExists when the id is taken; the device then stays stopped.
    try {
        m_network.Join(record, weak_from_this());
    } catch (...) {
        {
            std::lock_guard lock(m_Mutex);
            m_httpChanges.reset();
            m_fingerprint.clear();
        }
        m_http.reset();
        throw;
    }
    // File managers on the link find the served file services while the device runs.
    m_dnssd = AnnounceShares(m_settings, m_http.get());
    std::lock_guard lock(m_Mutex);
    m_started = true;
    ResyncLocked();
    return static_cast<std::int32_t>(m_seen.size());
}

void Device::Stop() {
    std::vector<std::u16string> registrars;
    std::vector<std::pair<std::u16string, std::u16string>> registered;
    std::vector<ChangeSink> sinks;
    {
        std::lock_guard life(m_lifecycleMutex);
        {
            std::lock_guard lock(m_Mutex);
            if (!m_started) {
                return;
            }
            m_started = false;
            m_httpPort = 0;
            m_fingerprint.clear();
            m_httpChanges.reset();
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
            m_seenSpecs.clear();
            registrars = DropRegistrationsLocked();
            registered.swap(m_registered);
            sinks.swap(m_changeSinks);
        }
        m_network.Leave(m_settings.deviceId);
        m_dnssd.reset();
        m_http.reset();
        {
            // Served change subscriptions end: the core's listeners leave the file services.
            std::lock_guard subscriptions(m_subscriptionMutex);
            EndServedSubscriptions();
        }
        // Subscriptions to other devices' changes end too.
        for (const auto& sink : sinks) {
            m_network.Unsubscribe(sink.servingId, sink.serviceUrl, m_settings.deviceId);
        }
        // Registrations lapse with the device: its registrars forget it, and the devices
        // registered with it (as a registrar) are told.
        for (const auto& registrar : registrars) {
            m_network.Deregister(registrar, m_settings.deviceId);
        }
        for (const auto& [device, user] : registered) {
            m_network.EndRegistration(device, m_settings.deviceId);
        }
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
    auto directory = m_network.Directory();
    // Registrations count only with registrars that are on the network now.
    std::vector<std::u16string> registrars;
    for (const auto& r : directory) {
        if (r.registrarPort > 0) {
            registrars.push_back(r.id);
        }
    }
    auto active = [&](DeviceRecord r) {
        std::erase_if(r.registrarIds, [&](const std::u16string& id) {
            return std::find(registrars.begin(), registrars.end(), id) == registrars.end();
        });
        return r;
    };
    const DeviceRecord self = active(OwnRecordLocked());
    std::vector<DeviceRecord> now;
    for (auto& r : directory) {
        if (self.Sees(active(r))) {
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
    std::vector<vxrt::Ref<Core::VXDeviceSpec>> specs;
    for (std::size_t i = 0; i < m_seen.size(); ++i) {
        const DeviceRecord& before = m_seen[i];
        auto still = std::find_if(now.begin(), now.end(),
                                  [&](const DeviceRecord& r) { return r.id == before.id; });
        if (still != now.end()) {
            if (!(*still == before)) {
                PostDeviceEvent([record = *still](IVXDeviceChangeListener& l) {
                    l.OnDeviceChanged(DeviceRecordConverter::ToSpec(record));
                });
                specs.push_back(DeviceRecordConverter::ToSpec(*still));
            } else {
                specs.push_back(m_seenSpecs[i]);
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
            specs.push_back(DeviceRecordConverter::ToSpec(r));
        }
    }
    m_seen = std::move(seen);
    m_seenSpecs = std::move(specs);
}

void Device::PostDeviceEvent(std::function<void(IVXDeviceChangeListener&)> deliver) {
    // The delivery holds the listener set, never the device: a device may go while its events
    // are queued.
    m_dispatcher.Post([listeners = m_deviceListeners, posted = m_deviceListeners->Snapshot(),
                       deliver = std::move(deliver)] {
        for (const auto& listener : listeners->StillIn(posted)) {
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
    // The descriptions are snapshots that nothing changes once made: every caller gets the same
    // ones until the device changes, and a list taken earlier keeps the descriptions it had.
    auto list = vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>>::New(
        static_cast<std::int32_t>(m_seenSpecs.size()));
    for (std::int32_t i = 0; i < list.Length(); ++i) {
        list[i] = m_seenSpecs[static_cast<std::size_t>(i)];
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
    // The core is done with a removed listener: it ends it (a bridge proxy is cut off, without
    // waiting for a delivery under way).
    DAVRecordConverter::DisposeReceived(m_deviceListeners->Remove(listener));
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
    DAVRecordConverter::DisposeReceived(m_registrationListeners->Remove(listener));
}

void Device::RefreshDeviceList() {
    std::lock_guard lock(m_Mutex);
    RequireStartedLocked();
    ResyncLocked();
}

void Device::Reannounce() {
    DeviceRecord record;
    std::uint64_t revision = 0;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_started) {
            return;
        }
        record = OwnRecordLocked();
        revision = ++m_revision;
    }
    m_network.Update(record, revision);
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
    // The host's provider is asked before any lock is taken: it may call into the core.
    auto credentials = bPrimary ? AskCredentials() : Credentials{};
    std::vector<std::pair<std::u16string, std::u16string>> registered;
    {
        std::lock_guard life(m_lifecycleMutex);
        {
            std::lock_guard lock(m_Mutex);
            m_masterRole = bPrimary;
            if (bPrimary) {
                m_registrarCredentials = std::move(credentials);
            } else {
                registered.swap(m_registered);
            }
        }
        Reannounce();
    }
    // A device that gives up the master role runs no registrar any more.
    for (const auto& [device, user] : registered) {
        m_network.EndRegistration(device, m_settings.deviceId);
    }
}

bool Device::IsMasterRole() {
    std::lock_guard lock(m_Mutex);
    return m_masterRole;
}

Device::Credentials Device::AskCredentials() {
    if (!m_settings.credentialsProvider) {
        return {};
    }
    try {
        auto credentials = m_settings.credentialsProvider->get_Credentials();
        if (!credentials) {
            return {};
        }
        // The credentials object is ended once read, also when reading fails.
        struct DisposeCredentials {
            const vxrt::Ref<Core::ICredentials>& c;
            ~DisposeCredentials() { DAVRecordConverter::DisposeReceived(c); }
        } dispose{credentials};
        return Credentials{true, TextOf(credentials->get_UserName()),
                           TextOf(credentials->get_Password())};
    } catch (...) {
        // A provider that fails gives no credentials; the core goes on.
        return {};
    }
}

void Device::PostRegistrationEvent(
    std::function<void(Core::IVXMasterRegistrationStateListener&)> deliver) {
    m_dispatcher.Post([listeners = m_registrationListeners,
                       posted = m_registrationListeners->Snapshot(), deliver = std::move(deliver)] {
        for (const auto& listener : listeners->StillIn(posted)) {
            try {
                deliver(*listener);
            } catch (...) {
                // A failing listener neither stops the others nor the event thread.
            }
        }
    });
}

void Device::AddDeviceToMRegistrar() {
    {
        std::lock_guard lock(m_Mutex);
        RequireStartedLocked();
    }
    // Asked once per call, before any lock: the provider is the host's.
    const auto credentials = AskCredentials();
    bool changed = false;
    for (const auto& address : m_settings.registrars) {
        auto failed = [&] {
            PostRegistrationEvent([address, credentials](auto& l) {
                l.VXRegistrationFailed(
                    vxrt::New<Core::VXCoreStartupParams::RegistrarHost>(
                        vxrt::String(address.hostname), address.port, vxrt::String(address.extra)),
                    vxrt::String(credentials.userName), vxrt::String(credentials.password));
            });
        };
        if (!credentials.given) {
            failed();
            continue;
        }
        std::u16string registrarId;
        try {
            registrarId =
                m_network.Register(address.hostname, address.port,
                                   RegistrationRequest{m_settings.deviceId, credentials.userName,
                                                       credentials.password});
        } catch (const VXCoreException&) {
            failed();
            continue;
        }
        std::lock_guard lock(m_Mutex);
        auto known = std::find_if(m_registrations.begin(), m_registrations.end(),
                                  [&](const auto& r) { return r.first == registrarId; });
        if (known == m_registrations.end()) {
            m_registrations.emplace_back(registrarId, credentials.userName);
        } else {
            known->second = credentials.userName;
        }
        changed = true;
        PostRegistrationEvent([user = credentials.userName](auto& l) {
            l.VXRegistrationStateChanged(vxrt::String(user), true);
        });
    }
    if (changed) {
        Reannounce();
    }
}

std::vector<std::u16string> Device::DropRegistrationsLocked() {
    std::vector<std::u16string> registrars;
    for (const auto& [registrar, user] : m_registrations) {
        registrars.push_back(registrar);
        PostRegistrationEvent(
            [user = user](auto& l) { l.VXRegistrationStateChanged(vxrt::String(user), false); });
    }
    m_registrations.clear();
    return registrars;
}

void Device::RemoveDeviceFromMRegistrar() {
    std::vector<std::u16string> registrars;
    {
        std::lock_guard lock(m_Mutex);
        RequireStartedLocked();
        registrars = DropRegistrationsLocked();
    }
    Reannounce();
    for (const auto& registrar : registrars) {
        m_network.Deregister(registrar, m_settings.deviceId);
    }
}

void Device::RemoveDeviceFromMRegistrar(vxrt::String deviceID) {
    const auto id = TextOf(deviceID);
    {
        std::lock_guard lock(m_Mutex);
        RequireStartedLocked();
        auto removed = std::erase_if(m_registered, [&](const auto& r) { return r.first == id; });
        if (removed == 0) {
            Fail(ErrorCode::NotFound, u"The device is not registered with this registrar.");
        }
    }
    m_network.EndRegistration(id, m_settings.deviceId);
}

Core::ErrorCode Device::OnRegistrationRequest(const RegistrationRequest& request) {
    std::lock_guard lock(m_Mutex);
    if (!m_started || OwnRecordLocked().registrarPort == 0) {
        return ErrorCode::NotFound;
    }
    const auto& own = m_registrarCredentials;
    if (!own.given || request.userName != own.userName || request.password != own.password) {
        return ErrorCode::AuthenticationFailed;
    }
    if (request.deviceId.size() > kMaxRegisteredIdLength) {
        return ErrorCode::InvalidArgument;
    }
    // A device registering again replaces its entry; a new one needs room in the table.
    const auto same = [&](const auto& r) { return r.first == request.deviceId; };
    const bool known = std::erase_if(m_registered, same) > 0;
    if (!known && m_registered.size() >= m_maxRegistered) {
        return ErrorCode::AccessDenied;
    }
    m_registered.emplace_back(request.deviceId, request.userName);
    return ErrorCode::Unknown;
}

void Device::OnRegistrationEnded(const std::u16string& registrarId) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                               [&](const auto& r) { return r.first == registrarId; });
        if (it == m_registrations.end()) {
            return;
        }
        PostRegistrationEvent([user = it->second](auto& l) {
            l.VXRegistrationStateChanged(vxrt::String(user), false);
        });
        m_registrations.erase(it);
    }
    Reannounce();
}

void Device::OnDeregistered(const std::u16string& deviceId) {
    {
        std::lock_guard lock(m_Mutex);
        std::erase_if(m_registered, [&](const auto& r) { return r.first == deviceId; });
    }
    m_network.EndListing(m_settings.deviceId, deviceId);
}

Listing Device::OnListingPoll(const ListedDevice& poller) {
    std::vector<std::u16string> registered;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_started || OwnRecordLocked().registrarPort == 0) {
            Fail(ErrorCode::NotFound, u"No master registrar answers at this address.");
        }
        for (const auto& [device, user] : m_registered) {
            registered.push_back(device);
        }
    }
    if (std::find(registered.begin(), registered.end(), poller.record.id) == registered.end()) {
        Fail(ErrorCode::NotFound, u"The device is not registered with this registrar.");
    }
    // Outside m_Mutex: keeping the poller's record notifies the members, this device among them.
    return m_network.RenewListing(m_settings.deviceId, registered, poller);
}

void Device::SendNotifierEvent(const std::u16string& type, const std::u16string& payload) {
    if (type.empty()) {
        Fail(ErrorCode::InvalidArgument, u"A notifier event needs a type.");
    }
    std::vector<std::u16string> receivers;
    {
        std::lock_guard lock(m_Mutex);
        RequireStartedLocked();
        for (const auto& r : m_seen) {
            receivers.push_back(r.id);
        }
    }
    const NotifierEvent event{m_settings.deviceId, type, payload};
    for (const auto& id : receivers) {
        try {
            m_network.SendEvent(id, event);
        } catch (const VXCoreException&) {
            // It left since: it no longer sees this device either.
        }
    }
}

void Device::OnNotifierEvent(const NotifierEvent& event) {
    std::lock_guard lock(m_Mutex);
    if (m_inbox.size() == kInboxSize) {
        m_inbox.erase(m_inbox.begin());
    }
    m_inbox.push_back(event);
}

std::vector<NotifierEvent> Device::ReceivedEvents() {
    std::lock_guard lock(m_Mutex);
    return m_inbox;
}

vxrt::Ref<Core::IVXNotifier> Device::GetNotifier() {
    return vxrt::New<Notifier>(weak_from_this());
}

DeviceRecord Device::Describe() {
    std::lock_guard lock(m_Mutex);
    return OwnRecordLocked();
}

DeviceRecord Device::DescribeDevice(const std::u16string& deviceId) {
    auto offersInfo = [](const DeviceRecord& r) {
        return std::any_of(r.services.begin(), r.services.end(), [](const ServiceRecord& s) {
            return s.type == static_cast<std::int32_t>(VXServiceSpec::ServiceType::Info);
        });
    };
    {
        std::lock_guard lock(m_Mutex);
        RequireStartedLocked();
        if (deviceId == m_settings.deviceId) {
            auto own = OwnRecordLocked();
            if (!offersInfo(own)) {
                Fail(ErrorCode::NotFound, u"The device offers no information service.");
            }
            return own;
        }
        auto seen = std::find_if(m_seen.begin(), m_seen.end(),
                                 [&](const DeviceRecord& r) { return r.id == deviceId; });
        if (seen == m_seen.end()) {
            Fail(ErrorCode::NotFound, u"The core does not see this device.");
        }
        if (!offersInfo(*seen)) {
            Fail(ErrorCode::NotFound, u"The device offers no information service.");
        }
    }
    return m_network.Describe(deviceId);
}

bool Device::RegisterActiveDAVClient(vxrt::String deviceId,
                                     vxrt::Ref<Core::IDAVFileService> client) {
    const auto id = TextOf(deviceId);
    auto own = client.As<DAVClient>();
    // Only a client of this core, bound to that very device, can be its active client.
    if (!own || own->Owner().Get() != this || own->DeviceId() != id) {
        return false;
    }
    std::lock_guard lock(m_Mutex);
    auto it = std::find_if(m_activeClients.begin(), m_activeClients.end(),
                           [&](const auto& a) { return a.first == id; });
    if (it == m_activeClients.end()) {
        m_activeClients.emplace_back(id, std::move(client));
    } else {
        it->second = std::move(client);
    }
    return true;
}

void Device::UnregisterActiveDAVClient(vxrt::String deviceId,
                                       vxrt::Ref<Core::IDAVFileService> client) {
    const auto id = TextOf(deviceId);
    std::lock_guard lock(m_Mutex);
    std::erase_if(m_activeClients,
                  [&](const auto& a) { return a.first == id && a.second.SameObject(client); });
}

std::u16string Device::ActivePartitionFor(const std::u16string& deviceId) {
    std::lock_guard lock(m_Mutex);
    for (const auto& [id, client] : m_activeClients) {
        if (id == deviceId) {
            return client.As<DAVClient>()->Partition();
        }
    }
    return std::u16string();
}

namespace {

// The URL of the file service that `partition` picks among the device's services.
std::optional<std::u16string> PickFileService(const DeviceRecord& device,
                                              const std::u16string& partition) {
    std::vector<const ServiceRecord*> files;
    for (const auto& s : device.services) {
        if (s.type == static_cast<std::int32_t>(VXServiceSpec::ServiceType::FileService)) {
            files.push_back(&s);
        }
    }
    if (partition.empty()) {
        return files.empty() ? std::nullopt : std::optional(files.front()->url);
    }
    if (std::all_of(partition.begin(), partition.end(),
                    [](char16_t c) { return c >= u'0' && c <= u'9'; }) &&
        partition.size() < 9) {
        std::size_t n = 0;
        for (char16_t c : partition) {
            n = n * 10 + static_cast<std::size_t>(c - u'0');
        }
        return n < files.size() ? std::optional(files[n]->url) : std::nullopt;
    }
    for (const auto* s : files) {
        if (s->url == partition) {
            return s->url;
        }
    }
    return std::nullopt;
}

}  // namespace

std::u16string Device::ResolveFileService(const std::u16string& deviceId,
                                          const std::u16string& partition) {
    std::lock_guard lock(m_Mutex);
    RequireStartedLocked();
    if (WebDAVClient::IsHttpUrl(deviceId)) {
        return deviceId;
    }
    const DeviceRecord* device = nullptr;
    DeviceRecord own;
    if (deviceId == m_settings.deviceId) {
        own = OwnRecordLocked();
        device = &own;
    } else {
        auto seen = std::find_if(m_seen.begin(), m_seen.end(),
                                 [&](const DeviceRecord& r) { return r.id == deviceId; });
        if (seen == m_seen.end()) {
            Fail(ErrorCode::NotFound, u"The core does not see this device.");
        }
        device = &*seen;
    }
    auto url = PickFileService(*device, partition);
    if (!url) {
        Fail(ErrorCode::NotFound, u"The device offers no file service for this partition.");
    }
    return *url;
}

DAVResponse Device::SendDAVRequest(const std::u16string& deviceId, const DAVRequest& request) {
    // A device of another process serves its files at the URLs it announced, as any server
    // reached by URL does.
    if (!WebDAVClient::IsHttpUrl(deviceId) &&
        !(WebDAVClient::IsHttpUrl(request.serviceUrl) && m_network.IsRemote(deviceId))) {
        return m_network.SendDAVRequest(deviceId, request);
    }
    const auto server = ServerOf(deviceId);
    if (request.operation != DAVOperation::CopyRemote) {
        return m_webdav.Send(request, server);
    }
    // A server reached by URL cannot send to a device of ours: this device relays the bytes.
    try {
        DAVRequest download;
        download.operation = DAVOperation::DownloadFile;
        download.serviceUrl = request.serviceUrl;
        download.uri = request.uri;
        download.pos = 0;
        download.len = -1;
        return UploadCopy(m_webdav.Send(download, server), request);
    } catch (...) {
        return DAVRequestHandler::FailureOfCurrentException();
    }
}

WebDAVClient::Server Device::ServerOf(const std::u16string& deviceId) {
    if (WebDAVClient::IsHttpUrl(deviceId)) {
        return {};
    }
    std::lock_guard lock(m_Mutex);
    auto seen = std::find_if(m_seen.begin(), m_seen.end(),
                             [&](const DeviceRecord& r) { return r.id == deviceId; });
    return {deviceId, seen == m_seen.end() ? std::string() : seen->fingerprint};
}

vxrt::Ref<Core::IDAVFileService> Device::LocalFileServiceLocked(const std::u16string& serviceUrl) {
    for (std::size_t i = 0; i < m_settings.services.size() && i < m_services.size(); ++i) {
        if (m_services[i].url == serviceUrl) {
            if (auto dav = m_settings.services[i].As<DAVService>()) {
                return dav->FileService();
            }
        }
    }
    return nullptr;
}

DAVResponse Device::OnDAVRequest(const DAVRequest& request) {
    vxrt::Ref<Core::IDAVFileService> service;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_started) {
            // Still joined for a moment while it stops: to a client it is gone.
            DAVResponse leaving;
            leaving.ok = false;
            leaving.code = ErrorCode::DeviceUnreachable;
            leaving.message = u"The device is leaving the network.";
            return leaving;
        }
        service = LocalFileServiceLocked(request.serviceUrl);
    }
    if (!service) {
        DAVResponse missing;
        missing.ok = false;
        missing.code = ErrorCode::NotFound;
        missing.message = u"No file service is served at this URL.";
        return missing;
    }
    if (request.operation == DAVOperation::CopyRemote) {
        try {
            return CopyRemote(*service, request);
        } catch (...) {
            return DAVRequestHandler::FailureOfCurrentException();
        }
    }
    return DAVRequestHandler::Handle(*service, request);
}

DAVResponse Device::CopyRemote(Core::IDAVFileService& source, const DAVRequest& request) {
    // Read the whole source (from position 0, length -1: to its end).
    DAVRequest download;
    download.operation = DAVOperation::DownloadFile;
    download.uri = request.uri;
    download.pos = 0;
    download.len = -1;
    return UploadCopy(DAVRequestHandler::Handle(source, download), request);
}

DAVResponse Device::UploadCopy(DAVResponse read, const DAVRequest& request) {
    if (!read.ok) {
        return read;
    }
    if (!read.body) {
        Fail(ErrorCode::NotFound, u"The source gave no content.");
    }
    const auto destUrl = ResolveFileService(request.destDeviceId, request.destPartition);
    if (!request.overwrite) {
        DAVRequest probe;
        probe.operation = DAVOperation::Browse;
        probe.serviceUrl = destUrl;
        probe.uri = request.destUri;
        const auto found = SendDAVRequest(request.destDeviceId, probe);
        if (found.ok && found.resource) {
            Fail(ErrorCode::AlreadyExists, u"The destination exists already.");
        }
    }
    DAVRequest upload;
    upload.operation = DAVOperation::UploadFile;
    upload.serviceUrl = destUrl;
    upload.uri = request.destUri;
    upload.body = std::move(read.body);  // pulled by the destination as it writes
    return SendDAVRequest(request.destDeviceId, upload);
}

void Device::SubscribeChanges(const std::u16string& servingId, const std::u16string& serviceUrl,
                              const std::shared_ptr<ChangeListeners>& listeners) {
    {
        std::lock_guard lock(m_Mutex);
        RequireStartedLocked();
        m_changeSinks.push_back(ChangeSink{servingId, serviceUrl, listeners});
    }
    try {
        m_network.Subscribe(servingId, serviceUrl, m_settings.deviceId);
    } catch (...) {
        std::lock_guard lock(m_Mutex);
        std::erase_if(m_changeSinks, [&](const ChangeSink& s) {
            return s.listeners.lock() == listeners && s.serviceUrl == serviceUrl;
        });
        throw;
    }
}

void Device::UnsubscribeChanges(const std::u16string& servingId, const std::u16string& serviceUrl,
                                const std::shared_ptr<ChangeListeners>& listeners) {
    bool last = false;
    {
        std::lock_guard lock(m_Mutex);
        std::erase_if(m_changeSinks, [&](const ChangeSink& s) {
            auto l = s.listeners.lock();
            return !l || (l == listeners && s.serviceUrl == serviceUrl);
        });
        // Other clients of this device may still want the same service's changes.
        last = std::none_of(m_changeSinks.begin(), m_changeSinks.end(), [&](const ChangeSink& s) {
            return s.servingId == servingId && s.serviceUrl == serviceUrl;
        });
    }
    if (last) {
        m_network.Unsubscribe(servingId, serviceUrl, m_settings.deviceId);
    }
}

void Device::OnSubscribe(const std::u16string& serviceUrl, const std::u16string& subscriberId) {
    std::lock_guard subscriptions(m_subscriptionMutex);
    vxrt::Ref<Core::IDAVFileService> service;
    vxrt::Ref<Core::IDAVChangeListener> relay;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_started) {
            Fail(ErrorCode::DeviceUnreachable, u"The device is leaving the network.");
        }
        service = LocalFileServiceLocked(serviceUrl);
        if (!service) {
            Fail(ErrorCode::NotFound, u"No file service is served at this URL.");
        }
        auto it = std::find_if(m_served.begin(), m_served.end(),
                               [&](const auto& s) { return s.first == serviceUrl; });
        if (it != m_served.end()) {
            auto& subscribers = it->second.subscribers;
            if (std::find(subscribers.begin(), subscribers.end(), subscriberId) ==
                subscribers.end()) {
                subscribers.push_back(subscriberId);
            }
            return;
        }
        relay = vxrt::New<DAVChangeRelay>(weak_from_this(), serviceUrl);
    }
    // The first subscriber: the core's own listener joins the service, once, outside m_Mutex
    // (a host call). m_subscriptionMutex keeps a second first subscriber out meanwhile.
    service->RegisterDAVChangeListener(relay);
    std::lock_guard lock(m_Mutex);
    m_served.emplace_back(serviceUrl, ServedChanges{{subscriberId}, relay, service});
}

void Device::OnUnsubscribe(const std::u16string& serviceUrl, const std::u16string& subscriberId) {
    std::lock_guard subscriptions(m_subscriptionMutex);
    ServedChanges ended;
    {
        std::lock_guard lock(m_Mutex);
        auto it = std::find_if(m_served.begin(), m_served.end(),
                               [&](const auto& s) { return s.first == serviceUrl; });
        if (it == m_served.end()) {
            return;
        }
        std::erase(it->second.subscribers, subscriberId);
        if (!it->second.subscribers.empty()) {
            return;
        }
        ended = std::move(it->second);
        m_served.erase(it);
    }
    try {
        ended.service->UnregisterDAVChangeListener(ended.relay);
    } catch (...) {
        // The service keeps a listener that relays to nobody.
    }
}

void Device::EndServedSubscriptions() {
    std::vector<std::pair<std::u16string, ServedChanges>> ended;
    {
        std::lock_guard lock(m_Mutex);
        ended.swap(m_served);
    }
    for (auto& [url, served] : ended) {
        try {
            served.service->UnregisterDAVChangeListener(served.relay);
        } catch (...) {
            // The service keeps a listener that relays to nobody.
        }
    }
}

void Device::PublishChange(const std::u16string& serviceUrl, const std::u16string& reportedDeviceId,
                           std::optional<ResourceRecord> resource) {
    std::vector<std::u16string> subscribers;
    std::shared_ptr<HttpChangeQueues> overHttp;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_started) {
            return;
        }
        overHttp = m_httpChanges;
        for (const auto& [url, served] : m_served) {
            if (url == serviceUrl) {
                subscribers = served.subscribers;
            }
        }
    }
    const ChangeRecord change{m_settings.deviceId, serviceUrl, reportedDeviceId,
                              std::move(resource)};
    // A subscriber that came over HTTP fetches its changes from the endpoint's queue; the
    // network carries them to the others.
    for (const auto& id : subscribers) {
        if (!overHttp || !overHttp->Queue(id, change)) {
            m_network.SendChange(id, change);
        }
    }
}

void Device::OnChange(const ChangeRecord& change) {
    std::lock_guard lock(m_Mutex);
    for (const auto& sink : m_changeSinks) {
        if (sink.servingId != change.servingDeviceId || sink.serviceUrl != change.serviceUrl) {
            continue;
        }
        // Each listener receives its own copy of the resource, on this device's event thread.
        auto set = sink.listeners.lock();
        if (!set) {
            continue;
        }
        m_dispatcher.Post([listeners = sink.listeners, posted = set->Snapshot(), change] {
            auto current = listeners.lock();
            if (!current) {
                return;
            }
            for (const auto& listener : current->StillIn(posted)) {
                try {
                    listener->OnObjectsChanged(
                        vxrt::String(change.servingDeviceId),
                        change.resource ? DAVRecordConverter::ToResource(*change.resource)
                                        : nullptr);
                } catch (...) {
                    // A failing listener neither stops the others nor the event thread.
                }
            }
        });
    }
}

}  // namespace Vixora::RefCore
