// Sharing a folder between two devices of this process.
#include "vxhost/SharedFolder.h"

#include <chrono>
#include <string>

#include "vxhost/Text.h"

namespace Vixora::VXHost {

// The initializers run in the header's declaration order: the id, then the account provider, then
// the folder's file service. All three exist before the body builds a device on them. An empty
// `id` falls back to HostDevice::DefaultId("share").
SharedFolder::SharedFolder(const std::filesystem::path& folder, std::optional<int> port,
                           const std::string& id, const std::string& name,
                           const std::filesystem::path& keys,
                           std::unique_ptr<AccountProvider> master)
    : m_serverId(id.empty() ? HostDevice::DefaultId("share") : id),
      m_master(std::move(master)),
      m_files(HostKit::FolderFileService::Create(folder)) {
    StartupParams serving = HostDevice::DiscoveryParams(m_serverId, name);
    if (port) {
        serving.openListeningPort = true;
        serving.listeningPort = *port;
    }
    if (!keys.empty()) {
        serving.absolutePathOfLocalDevices = ToVX(std::filesystem::absolute(keys).string());
    }
    // The serving device's only service is a DAV service over m_files. This is why m_files must
    // stay alive until m_server is gone.
    serving.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { CreateDAVService(m_files.get()) }, 1));
    // The account provider is handed to the serving device only with a master. The master role
    // itself can be switched on only once the device exists, below.
    if (m_master) {
        serving.credentialsProvider = m_master.get();
    }
    m_server = std::make_unique<HostDevice>(serving);
    if (m_master) {
        (*m_server)->EnableMasterRole(true);
    }
    m_clientDevice = std::make_unique<HostDevice>(
        HostDevice::DiscoveryParams(HostDevice::DefaultId("client"), "vxhost"));
    (*m_server)->Start();
    (*m_clientDevice)->Start();
    // Both devices must run before the client device can see the server. If it is not seen within
    // 5 s, the throw leaves the constructor, and the members already made are destroyed in reverse
    // order by their owners.
    if (!m_clientDevice->WaitToSee(Utf16(m_serverId), std::chrono::seconds(5))) {
        throw VXException(VXErrorCode::DeviceUnreachable,
                          reinterpret_cast<const VXChar*>(u"the sharing device was not seen"));
    }
    // The client is made last, addressed by the serving device's id and carried by the client
    // device.
    m_client.reset(CreateDACClient(ToVX(m_serverId).get(), m_clientDevice->get(), nullptr));
}

std::string SharedFolder::ServiceUrl() const {
    // The URL is read from the client device's view of the network, not from the server. The first
    // FileService entry of the device whose id matches m_serverId wins. Devices without an id are
    // skipped.
    const VXArray<DeviceSpec> devices = (*m_clientDevice)->GetDeviceList();
    for (int i = 0; i < devices.GetCount(); ++i) {
        const VXChar* id = devices[i].id.get();
        if (id == nullptr || Utf8(id) != m_serverId) {
            continue;
        }
        const VXArray<ServiceSpec>& services = devices[i].services;
        for (int k = 0; k < services.GetCount(); ++k) {
            if (services[k].type == ServiceType::FileService) {
                return Utf8(services[k].url);
            }
        }
    }
    throw VXException(VXErrorCode::NotFound, reinterpret_cast<const VXChar*>(
                                                 u"the shared folder's service is not listed"));
}

// The body ends the client, then the client device, the server and the provider. After the body,
// member destruction disposes m_files, so the folder service outlives the serving device.
SharedFolder::~SharedFolder() {
    m_client.reset();
    m_clientDevice.reset();
    m_server.reset();
    m_master.reset();
}

}  // namespace Vixora::VXHost
