// The commands on discovered devices: listing them, watching their events, notifying them.
#include "vxhost/DiscoveryCommands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/VXCoreInterop.h"
#include "refcore/NotifierInbox.h"
#include "vxhost/AccountProvider.h"
#include "vxhost/DeviceListener.h"
#include "vxhost/DeviceText.h"
#include "vxhost/EventLog.h"
#include "vxhost/HostDevice.h"
#include "vxhost/Registration.h"
#include "vxhost/RegistrationListener.h"
#include "vxhost/ResourceChangeListener.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

using Clock = std::chrono::steady_clock;

// How often the loops look for new events, new shares and the end.
constexpr std::chrono::milliseconds kTick{100};

std::string Seconds(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

StartupParams ParamsFor(const DiscoveryCommands::Options& options, const char* role) {
    const std::string id =
        options.deviceId.empty() ? HostDevice::DefaultId(role) : options.deviceId;
    return HostDevice::DiscoveryParams(id, options.deviceName);
}

// The listeners of a device: added after it is made, removed after it stopped, so that every
// event of its run is heard and none arrives once the listeners end. Declared after the
// listeners and the device it serves, so that it ends first.
class ListenerScope {
public:
    ListenerScope(HostDevice& device, IDeviceChangeListener* devices,
                  IMasterRegistrationStateListener* registrations)
        : m_device(device), m_devices(devices), m_registrations(registrations) {
        m_device->AddChangeListener(m_devices);
        if (m_registrations != nullptr) {
            m_device->AddMasterRegistrationStateListener(m_registrations);
        }
    }
    ~ListenerScope() {
        try {
            m_device->Stop();
        } catch (const VXException&) {
            // The device ends anyway; its listeners are removed below all the same.
        }
        m_device->RemoveChangeListener(m_devices);
        if (m_registrations != nullptr) {
            m_device->RemoveMasterRegistrationStateListener(m_registrations);
        }
    }
    ListenerScope(const ListenerScope&) = delete;
    ListenerScope& operator=(const ListenerScope&) = delete;

private:
    HostDevice& m_device;
    IDeviceChangeListener* m_devices;
    IMasterRegistrationStateListener* m_registrations;
};

bool Sees(HostDevice& device, const std::string& id) {
    const VXArray<DeviceSpec> devices = device->GetDeviceList();
    for (int i = 0; i < devices.GetCount(); ++i) {
        if (Utf8(devices[i].id) == id) {
            return true;
        }
    }
    return false;
}

// The DAV clients of the shares that `watch` hears changes of, one per device with a file
// service, each with the change listener registered. Made and ended on the watching thread,
// outside the core's callbacks; ended before the device stops.
class ShareWatch {
public:
    ShareWatch(HostDevice& device, ResourceChangeListener& listener, EventLog& log)
        : m_device(device), m_listener(listener), m_log(log) {}
    ~ShareWatch() {
        for (auto& entry : m_clients) {
            End(entry.second);
        }
    }
    ShareWatch(const ShareWatch&) = delete;
    ShareWatch& operator=(const ShareWatch&) = delete;

    // Starts listening to the shares that appeared and lets go of those that went.
    void Update() {
        VXArray<DeviceSpec> devices;
        try {
            devices = m_device->GetDeviceList();
        } catch (const VXException&) {
            return;  // not started any more: the loop ends soon
        }
        std::set<std::string> present;
        for (int i = 0; i < devices.GetCount(); ++i) {
            const std::string id = Utf8(devices[i].id);
            present.insert(id);
            if (HasFileService(devices[i]) && m_clients.count(id) == 0 &&
                m_refused.count(id) == 0) {
                Listen(id);
            }
        }
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (present.count(it->first) == 0) {
                End(it->second);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_refused.begin(); it != m_refused.end();) {
            it = present.count(*it) == 0 ? m_refused.erase(it) : std::next(it);
        }
    }

private:
    static bool HasFileService(const DeviceSpec& device) {
        for (int i = 0; i < device.services.GetCount(); ++i) {
            if (device.services[i].type == ServiceType::FileService) {
                return true;
            }
        }
        return false;
    }

    void Listen(const std::string& id) {
        const std::string now = Timestamp(std::chrono::system_clock::now());
        IDAVFileService* client = nullptr;
        try {
            client = CreateDACClient(ToVX(id).get(), m_device.get(), nullptr);
            client->RegisterDAVChangeListener(&m_listener);
        } catch (const VXException& e) {
            if (client != nullptr) {
                client->Dispose();
            }
            m_refused.insert(id);
            m_log.Record(now + " share " + id + " changes not heard: " + Utf8(e.GetDescription()));
            return;
        }
        m_clients.emplace(id, client);
        m_log.Record(now + " share " + id + " changes heard");
    }

    void End(IDAVFileService* client) {
        try {
            client->UnregisterDAVChangeListener(&m_listener);
        } catch (const VXException&) {
            // The client ends below whatever its device answered.
        }
        client->Dispose();
    }

    HostDevice& m_device;
    ResourceChangeListener& m_listener;
    EventLog& m_log;
    std::map<std::string, IDAVFileService*> m_clients;  // owned: disposed by End
    std::set<std::string> m_refused;  // refused once; asked again only after they come back
};

// The notifier events this device received, read from its inbox: the public API hands a host
// no received events, so `watch` reads the reference core's inbox of its device by id.
class InboxReader {
public:
    explicit InboxReader(std::u16string deviceId) : m_id(std::move(deviceId)) {}

    // Records the events that came since the last call.
    void Update(EventLog& log) {
        std::vector<RefCore::NotifierEvent> now;
        try {
            now = RefCore::NotifierInbox::Received(m_id);
        } catch (...) {
            return;  // the device is not started (any more): nothing to read
        }
        // The inbox keeps the newest events only: what is new follows the longest tail of the
        // previous reading that starts the new one.
        std::size_t kept = std::min(m_seen.size(), now.size());
        while (kept > 0 && !std::equal(m_seen.end() - static_cast<std::ptrdiff_t>(kept),
                                       m_seen.end(), now.begin())) {
            --kept;
        }
        const std::string stamp = Timestamp(std::chrono::system_clock::now());
        for (std::size_t i = kept; i < now.size(); ++i) {
            const auto& event = now[i];
            log.Record(stamp + " notify " +
                       Utf8(reinterpret_cast<const VXChar*>(event.senderId.c_str())) + " " +
                       Utf8(reinterpret_cast<const VXChar*>(event.type.c_str())) + " " +
                       Utf8(reinterpret_cast<const VXChar*>(event.payload.c_str())));
        }
        m_seen = std::move(now);
    }

private:
    std::u16string m_id;
    std::vector<RefCore::NotifierEvent> m_seen;
};

}  // namespace

DiscoveryCommands::DiscoveryCommands(std::FILE* out, std::FILE* err, StopSignal* stop)
    : m_out(out), m_err(err), m_stop(stop) {}

bool DiscoveryCommands::Pause(std::chrono::milliseconds time) {
    if (m_stop != nullptr) {
        return m_stop->Wait(time);
    }
    std::this_thread::sleep_for(time);
    return false;
}

void DiscoveryCommands::Print(const std::string& line) {
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

ExitCode DiscoveryCommands::Devices(const Options& options, bool watch) {
    EventLog log;
    DeviceListener listener(log);
    HostDevice device(ParamsFor(options, "devices"));
    ListenerScope listening(device, &listener, nullptr);
    device->Start();
    bool stopped = Pause(options.settle);
    const VXArray<DeviceSpec> devices = device->GetDeviceList();
    log.Take();  // the list below says what the events of the settle time said
    for (int i = 0; i < devices.GetCount(); ++i) {
        Print(DescribeDevice(devices[i], listener.StateOf(Utf8(devices[i].id))));
    }
    if (devices.GetCount() == 0) {
        std::fprintf(m_err, "vxhost devices: no device seen within %s\n",
                     Seconds(options.settle).c_str());
    }
    if (!watch) {
        return ExitCode::Ok;
    }
    const auto end = options.duration ? Clock::now() + *options.duration : Clock::time_point::max();
    while (!stopped) {
        for (const auto& line : log.Take()) {
            Print(line);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        stopped = Pause(std::min(left, kTick));
    }
    for (const auto& line : log.Take()) {
        Print(line);
    }
    return ExitCode::Ok;
}

ExitCode DiscoveryCommands::Register(const Options& options, const std::string& registrar,
                                     const std::string& user, const std::string& password) {
    Registration::Address address;
    try {
        address = Registration::Parse(registrar);
    } catch (const std::invalid_argument& e) {
        std::fprintf(m_err, "vxhost register: %s\n", e.what());
        return ExitCode::Usage;
    }
    if (user.empty()) {
        std::fprintf(m_err,
                     "vxhost register: give the registrar's account: -u USER --password "
                     "PASSWORD (or VXHOST_PASSWORD)\n");
        return ExitCode::Usage;
    }
    AccountProvider account(user, password);  // outlives the device
    EventLog log;
    DeviceListener listener(log);
    StartupParams params = ParamsFor(options, "register");
    params.credentialsProvider = &account;
    // An endpoint of its own, so that the registrar can tell the device when it drops it.
    params.openListeningPort = true;
    params.listeningPort = 0;
    Registration::Into(params, address);
    HostDevice device(params);
    ListenerScope listening(device, &listener, nullptr);
    device->Start();
    Registration registration(device);
    switch (registration.Run(options.timeout)) {
        case Registration::Outcome::Registered:
            break;
        case Registration::Outcome::Refused:
            std::fprintf(m_err,
                         "vxhost register: registration with %s failed: refused for user %s "
                         "(wrong user name or password, or no master registrar answers there)\n",
                         address.Text().c_str(), user.c_str());
            return ExitCode::AccessDenied;
        case Registration::Outcome::NoAnswer:
            std::fprintf(m_err,
                         "vxhost register: registration with %s failed: no answer within %s\n",
                         address.Text().c_str(), Seconds(options.timeout).c_str());
            return ExitCode::Unreachable;
    }
    Print("vxhost: registered with " + address.Text() + " as " + user);
    bool stopped = Pause(options.settle);
    const VXArray<DeviceSpec> devices = device->GetDeviceList();
    log.Take();  // the list below says what the events of the settle time said
    for (int i = 0; i < devices.GetCount(); ++i) {
        Print(DescribeDevice(devices[i], listener.StateOf(Utf8(devices[i].id))));
    }
    const auto end = options.duration ? Clock::now() + *options.duration : Clock::now();
    while (!stopped) {
        for (const auto& line : log.Take()) {
            Print(line);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        stopped = Pause(std::min(left, kTick));
    }
    return ExitCode::Ok;
}

ExitCode DiscoveryCommands::Watch(const Options& options) {
    EventLog log;
    DeviceListener devices(log);
    RegistrationListener registrations(log);
    ResourceChangeListener changes(log);
    StartupParams params = ParamsFor(options, "watch");
    // Devices of other processes deliver notifier events to a device's HTTP endpoint, which
    // only a device with an open listening port has; the system picks the port.
    params.openListeningPort = true;
    params.listeningPort = 0;
    HostDevice device(params);
    ListenerScope listening(device, &devices, &registrations);
    device->Start();
    const std::string id = Utf8(params.deviceID);
    Print("vxhost: watching as " + id +
          (options.duration ? " for " + Seconds(*options.duration)
                            : std::string(" (interrupt to stop)")));
    ShareWatch shares(device, changes, log);
    InboxReader inbox(Utf16(id));
    const auto end = options.duration ? Clock::now() + *options.duration : Clock::time_point::max();
    for (;;) {
        shares.Update();
        inbox.Update(log);
        for (const auto& line : log.Take()) {
            Print(line);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || Pause(std::min(left, kTick))) {
            break;
        }
    }
    inbox.Update(log);
    for (const auto& line : log.Take()) {
        Print(line);
    }
    Print("vxhost: stopped");
    return ExitCode::Ok;
}

ExitCode DiscoveryCommands::Notify(const Options& options, const std::string& type,
                                   const std::string& payload,
                                   const std::optional<std::string>& to) {
    if (type.empty()) {
        std::fprintf(m_err, "vxhost notify: the event type is empty\n");
        return ExitCode::Usage;
    }
    const StartupParams params = ParamsFor(options, "notify");
    HostDevice device(params);
    device->Start();
    if (to) {
        const auto end = Clock::now() + options.timeout;
        while (!Sees(device, *to)) {
            if (Clock::now() >= end || Pause(std::chrono::milliseconds(20))) {
                std::fprintf(m_err, "vxhost notify: device %s was not seen within %s\n",
                             to->c_str(), Seconds(options.timeout).c_str());
                return ExitCode::Unreachable;
            }
        }
    } else if (Pause(options.settle)) {
        std::fprintf(m_err, "vxhost notify: interrupted before sending\n");
        return ExitCode::Failed;
    }
    std::unique_ptr<IVXNotifier, void (*)(IVXNotifier*)> notifier(device->GetNotifier(),
                                                                  [](IVXNotifier* p) {
                                                                      if (p != nullptr) {
                                                                          p->Dispose();
                                                                      }
                                                                  });
    if (!notifier) {
        std::fprintf(m_err, "vxhost notify: the device has no notifier\n");
        return ExitCode::Failed;
    }
    notifier->SendEvent(ToVX(type), ToVX(payload));
    const int seen = device->GetDeviceList().GetCount();
    Print("vxhost: sent " + type + " from " + Utf8(params.deviceID) + " to the " +
          std::to_string(seen) + " device" + (seen == 1 ? "" : "s") + " that see it");
    return ExitCode::Ok;
}

}  // namespace Vixora::VXHost
