// Announcements joined to the in-process network and a native core that sees them.
#include "bench/DirectoryOfDevices.h"

#include <string>

#include "api/StartupParams.h"
#include "refcore/DeviceRecordConverter.h"
#include "refcore/InProcessNetwork.h"

namespace Vixora::Bench {
namespace {

using RefCore::DeviceRecord;

// The network side of an announced device: it answers with its announcement and ignores every
// message, as a device of another process that nobody talks to would.
class AnnouncedPeer final : public RefCore::INetworkPeer {
public:
    // Holds its own copy of the announcement, which Describe returns by value on every call.
    explicit AnnouncedPeer(DeviceRecord record) : m_record(std::move(record)) {}
    void OnDirectoryChanged() override {}
    void OnNotifierEvent(const RefCore::NotifierEvent&) override {}
    DeviceRecord Describe() override { return m_record; }
    // Every registration is refused with AccessDenied, so nobody can register with an announced
    // device.
    Core::ErrorCode OnRegistrationRequest(const RefCore::RegistrationRequest&) override {
        return Core::ErrorCode::AccessDenied;
    }
    void OnRegistrationEnded(const std::u16string&) override {}
    void OnDeregistered(const std::u16string&) override {}
    // Every DAV request gets a response with ok false and NotFound, so the peer serves no files.
    RefCore::DAVResponse OnDAVRequest(const RefCore::DAVRequest&) override {
        RefCore::DAVResponse none;
        none.ok = false;
        none.code = Core::ErrorCode::NotFound;
        return none;
    }
    void OnSubscribe(const std::u16string&, const std::u16string&) override {}
    void OnUnsubscribe(const std::u16string&, const std::u16string&) override {}
    void OnChange(const RefCore::ChangeRecord&) override {}

private:
    const DeviceRecord m_record;
};

std::u16string Ascii16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

}  // namespace

DeviceRecord DirectoryOfDevices::Announcement(int i) {
    const std::string n = std::to_string(i);
    DeviceRecord r;
    // The number is zero-padded to twelve digits in the id's last group. Device 7 gives eleven
    // zeros and then 7, so the ids differ only at their end.
    r.id = Ascii16("5d1e4b8a-9c61-0e2d-4f8a-" + std::string(12 - n.size(), '0') + n);
    r.name = Ascii16("Office computer " + n);
    r.type = static_cast<std::int32_t>(Core::VXDeviceSpec::DeviceType::Computer);
    r.status = u"online";
    r.osVersion = u"Linux 6.1.0-18-amd64";
    for (int s = 0; s < 4; ++s) {
        // Each of the four file services gets a URL built from the device id and the service index
        // 0 to 3, so no two URLs are the same.
        r.services.push_back(RefCore::ServiceRecord{
            static_cast<std::int32_t>(Core::VXServiceSpec::ServiceType::FileService),
            u"inproc://" + r.id + u"/services/dav/" + Ascii16(std::to_string(s)), u"webdav"});
    }
    r.broadcastDiscovery = true;
    return r;
}

// Converts the announcements straight into core records without the network, for the baseline that
// builds the native list from records made beforehand.
vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>> DirectoryOfDevices::CoreRecords(int n) {
    auto records = vxrt::Array<vxrt::Ref<Core::VXDeviceSpec>>::New(n);
    for (int i = 0; i < n; ++i) {
        records[i] = RefCore::DeviceRecordConverter::ToSpec(Announcement(i));
    }
    return records;
}

DirectoryOfDevices::DirectoryOfDevices(int n) {
    auto& network = RefCore::InProcessNetwork::Instance();
    for (int i = 0; i < n; ++i) {
        auto record = Announcement(i);
        // Each peer joins under its own record. m_ids keeps the ids for Leave, and m_peers holds a
        // shared reference to every peer for as long as the object lives.
        auto peer = std::make_shared<AnnouncedPeer>(record);
        network.Join(record, peer);
        m_ids.push_back(record.id);
        m_peers.push_back(std::move(peer));
    }
    // The observer is created and started only after every join, so all devices are already in the
    // directory when it starts with broadcast discovery on.
    StartupParams params;
    params.deviceID = VXString(reinterpret_cast<const VXChar*>(u"bench-device-list-observer"));
    params.enableBroadcastDiscovery = true;
    m_observer = CreateVXCore(params);
    m_observer->Start();
}

DirectoryOfDevices::~DirectoryOfDevices() {
    // The observer is stopped and disposed before any announcement leaves, so no core is watching
    // while the directory empties.
    m_observer->Stop();
    m_observer->Dispose();
    auto& network = RefCore::InProcessNetwork::Instance();
    for (const auto& id : m_ids) {
        network.Leave(id);
    }
}

}  // namespace Vixora::Bench
