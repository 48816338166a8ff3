// A device: one core object, the unit that joins the network.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/IVXCore.h"
#include "refcore/DAVRecords.h"
#include "refcore/DeviceRecord.h"
#include "refcore/DeviceSettings.h"
#include "refcore/Dispatcher.h"
#include "refcore/INetwork.h"
#include "refcore/INetworkPeer.h"
#include "refcore/ListenerSet.h"
#include "refcore/http/HttpEndpoint.h"
#include "refcore/http/WebDAVClient.h"

namespace Vixora::RefCore {

class DnsSdAnnouncer;

// Every core object is a device. Start announces it on the network, Stop withdraws it. While
// started it keeps the records of the devices it sees (DeviceRecord::Sees) and reports each
// difference to its listeners on its own event thread.
//
// Locks, always taken in this order and never while a host object is called:
//   m_lifecycleMutex  serialises Start, Stop and the mode switches; held across network calls
//                     that notify members (a member's notification takes only its m_Mutex).
//   m_Mutex           guards the device's state; held while the directory is read, never while
//                     the network notifies.
//   network's lock    taken inside either for a moment.
// Listener sets and the dispatcher have their own short locks beneath all of these.
class Device final : public Core::IVXCore,
                     public INetworkPeer,
                     public std::enable_shared_from_this<Device> {
public:
    Device(DeviceSettings settings, INetwork& network);
    // Withdraws the device if it is still started; events not yet delivered are dropped.
    ~Device() override;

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

    void OnDirectoryChanged() override;
    void OnNotifierEvent(const NotifierEvent& event) override;
    DeviceRecord Describe() override;
    Core::ErrorCode OnRegistrationRequest(const RegistrationRequest& request) override;
    void OnRegistrationEnded(const std::u16string& registrarId) override;
    void OnDeregistered(const std::u16string& deviceId) override;
    // As a registrar: the poller must be registered with it; the network keeps its record and
    // answers with the listing. NotFound (2) otherwise.
    Listing OnListingPoll(const ListedDevice& poller) override;

    const std::u16string& Id() const { return m_settings.deviceId; }

    // Sends a notifier event to every device that this one sees (the view is mutual, so these
    // are the devices that see it). NotStarted (10) on a stopped device, InvalidArgument (1)
    // without an event type.
    void SendNotifierEvent(const std::u16string& type, const std::u16string& payload);
    // The notifier events this device received, oldest first (at most kInboxSize).
    std::vector<NotifierEvent> ReceivedEvents();
    static constexpr std::size_t kInboxSize = 1024;

    // The description of device `deviceId` as its information service gives it: this device's
    // own, or one that it sees. NotStarted (10) on a stopped device; NotFound (2) for a device
    // that it does not see or that offers no information service; DeviceUnreachable (5) when it
    // left while being asked.
    DeviceRecord DescribeDevice(const std::u16string& deviceId);

    // The URL of the file service that `partition` picks on device `deviceId` (this device or
    // one it sees): the empty partition picks the first file service the device offers; a
    // partition that is a decimal number n picks the file service at position n among them
    // (counting from 0); any other partition picks the file service whose URL it is. A device id
    // that is an http:// URL names the file service at that URL (a device of another process or
    // any WebDAV server): it is its own service URL, whatever the partition.
    // NotStarted (10) on a stopped device; NotFound (2) for a device it does not see or no such
    // file service.
    std::u16string ResolveFileService(const std::u16string& deviceId,
                                      const std::u16string& partition);
    // Sends a DAV request over the network, or over HTTP to a device named by its URL (a remote
    // copy from such a device is relayed by this one: downloaded, then uploaded to the
    // destination); the answer carries the serving side's failures.
    DAVResponse SendDAVRequest(const std::u16string& deviceId, const DAVRequest& request);
    // Starts and ends the reports of a served file service's changes to `listeners`, which
    // receive them on this device's event thread. Subscribing throws what the serving device
    // answers.
    using ChangeListeners = ListenerSet<Core::IDAVChangeListener>;
    void SubscribeChanges(const std::u16string& servingId, const std::u16string& serviceUrl,
                          const std::shared_ptr<ChangeListeners>& listeners);
    void UnsubscribeChanges(const std::u16string& servingId, const std::u16string& serviceUrl,
                            const std::shared_ptr<ChangeListeners>& listeners);
    // Reports a change of one of this device's served file services to its subscribers.
    void PublishChange(const std::u16string& serviceUrl, const std::u16string& reportedDeviceId,
                       std::optional<ResourceRecord> resource);
    // The partition of the active DAV client registered for `deviceId`, or the empty text.
    std::u16string ActivePartitionFor(const std::u16string& deviceId);

    DAVResponse OnDAVRequest(const DAVRequest& request) override;
    void OnSubscribe(const std::u16string& serviceUrl, const std::u16string& subscriberId) override;
    void OnUnsubscribe(const std::u16string& serviceUrl,
                       const std::u16string& subscriberId) override;
    void OnChange(const ChangeRecord& change) override;

private:
    // The records of the services this device offers: the startup parameters' services in their
    // order, then the predefined ones. Calls the services' get_ServiceSpec; takes no lock. A file
    // service served over HTTP gets its http:// URL.
    std::vector<ServiceRecord> DescribeServices();
    // Opens the HTTP endpoint when the device has an open listening port: its file services and
    // its own exchanges with devices of other processes are served there, over TLS too when the
    // startup parameters name a folder for local devices (the identity kept in <folder>/<id>).
    // Returns the fingerprint of the certificate served, empty when none. Throws the identity's
    // VXCoreException when that folder cannot be used; nothing is opened then. Requires
    // m_lifecycleMutex.
    std::string OpenHttpEndpoint();
    // This device's announcement as it stands. Requires m_Mutex.
    DeviceRecord OwnRecordLocked() const;
    // Reads the directory, reports every difference to what was seen and keeps the new view.
    // Requires m_Mutex and a started device.
    void ResyncLocked();
    // Throws NotStarted (10) unless started. Requires m_Mutex.
    void RequireStartedLocked() const;
    // Announces the current record again, if started. Requires no lock of this device: the
    // revision keeps the newest announcement when two threads announce at once.
    void Reannounce();
    void PostDeviceEvent(std::function<void(Core::IVXDeviceChangeListener&)> deliver);
    // Who serves the files of `deviceId` (a device id or a URL) for the client's certificate
    // check: the device and the fingerprint it announced, when it is a device this one sees.
    // Takes m_Mutex.
    WebDAVClient::Server ServerOf(const std::u16string& deviceId);
    // The file service this device serves at `serviceUrl`, or null. Requires m_Mutex.
    vxrt::Ref<Core::IDAVFileService> LocalFileServiceLocked(const std::u16string& serviceUrl);
    // Copies a resource of one of this device's file services to the device `destDeviceId`.
    DAVResponse CopyRemote(Core::IDAVFileService& source, const DAVRequest& request);
    // Uploads what `read` (a download's answer) gives to the destination of a remote copy.
    DAVResponse UploadCopy(DAVResponse read, const DAVRequest& request);
    // Ends the served change subscriptions: unregisters every relay from its file service.
    // Requires m_subscriptionMutex, not m_Mutex.
    void EndServedSubscriptions();
    void PostRegistrationEvent(
        std::function<void(Core::IVXMasterRegistrationStateListener&)> deliver);
    // Reads this device's credentials from its provider (a host call): the ones a registrar
    // accepts and the ones it registers with. Requires no lock of this device.
    struct Credentials {
        bool given = false;
        std::u16string userName;
        std::u16string password;
    };
    Credentials AskCredentials();
    // Ends every registration this device holds and raises the state change to false for each.
    // Returns the registrars to tell. Requires m_Mutex.
    std::vector<std::u16string> DropRegistrationsLocked();

    const DeviceSettings m_settings;
    INetwork& m_network;
    const std::shared_ptr<ListenerSet<Core::IVXDeviceChangeListener>> m_deviceListeners;
    const std::shared_ptr<ListenerSet<Core::IVXMasterRegistrationStateListener>>
        m_registrationListeners;

    std::mutex m_lifecycleMutex;
    // Serialises the registrations of this device's own change listeners with the file services
    // it serves (a host call each). Taken after m_lifecycleMutex, before m_Mutex.
    std::mutex m_subscriptionMutex;
    std::mutex m_Mutex;
    bool m_started = false;
    bool m_peerToPeer = false;
    bool m_masterRole = false;
    std::vector<ServiceRecord> m_services;  // described at Start
    std::vector<DeviceRecord> m_seen;       // the devices seen, in the order they appeared
    // The descriptions of m_seen, index for index, made when a device appears or changes and
    // never changed after: the device list hands out these very snapshots.
    std::vector<vxrt::Ref<Core::VXDeviceSpec>> m_seenSpecs;
    std::uint64_t m_revision = 0;  // of the last announcement built
    std::vector<NotifierEvent> m_inbox;
    // As a registrar: the credentials it accepts (read at Start and when the master role is
    // switched on) and the devices registered with it, by id, with their user names.
    Credentials m_registrarCredentials;
    std::vector<std::pair<std::u16string, std::u16string>> m_registered;
    // The most entries m_registered may hold (VX_REGISTRAR_MAX_DEVICES, read at Start).
    std::size_t m_maxRegistered = 0;
    // As a device: the registrars it is registered with, by id, with the user name used.
    std::vector<std::pair<std::u16string, std::u16string>> m_registrations;
    // As a serving device: per served file service (by URL), the subscribed devices and the
    // core's own change listener registered with the service while there are any.
    struct ServedChanges {
        std::vector<std::u16string> subscribers;
        vxrt::Ref<Core::IDAVChangeListener> relay;
        vxrt::Ref<Core::IDAVFileService> service;
    };
    std::vector<std::pair<std::u16string, ServedChanges>> m_served;
    // As a client device: where the changes of each subscribed service go.
    struct ChangeSink {
        std::u16string servingId;
        std::u16string serviceUrl;
        std::weak_ptr<ChangeListeners> listeners;
    };
    std::vector<ChangeSink> m_changeSinks;
    // The active DAV client per device id (a client of this core, bound to that device).
    std::vector<std::pair<std::u16string, vxrt::Ref<Core::IDAVFileService>>> m_activeClients;

    // While started with an open listening port: the HTTP server of the file services it serves
    // and of its exchanges with devices of other processes. Made at Start and ended at Stop under
    // m_lifecycleMutex; requests run on its own threads, never under a lock of the device.
    std::unique_ptr<HttpEndpoint> m_http;
    // While started and serving file services over m_http: their DNS-SD announcement. Made at
    // Start once joined, withdrawn at Stop before m_http ends, under m_lifecycleMutex.
    std::unique_ptr<DnsSdAnnouncer> m_dnssd;
    std::int32_t m_httpPort = 0;  // m_http's port while started, else 0; guarded by m_Mutex
    // The fingerprint of the certificate m_http serves while started, else empty; guarded by
    // m_Mutex.
    std::string m_fingerprint;
    // m_http's queues of the changes for subscribers that came over HTTP, while started; guarded
    // by m_Mutex. Publishing queues there without touching m_http (a change may be reported on
    // one of m_http's own threads while Stop ends it).
    std::shared_ptr<HttpChangeQueues> m_httpChanges;

    // Runs the DAV requests to devices named by an http:// URL; asks this device's credentials
    // provider when a server challenges. Thread-safe; takes no lock of the device.
    WebDAVClient m_webdav;

    Dispatcher m_dispatcher;  // last: its thread ends before anything above goes
};

}  // namespace Vixora::RefCore
