// Sharing a folder between two devices of this process.
#include "vxhost/SharedFolder.h"

#include <chrono>
#include <string>

#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

constexpr char16_t kServerId[] = u"vxhost-share";
constexpr char16_t kClientId[] = u"vxhost-client";

StartupParams DeviceParams(const char16_t* id, const char* name) {
    StartupParams params;
    params.deviceID = VXString(reinterpret_cast<const VXChar*>(id));
    params.deviceName = ToVX(name);
    params.deviceType = DeviceType::Computer;
    params.enableBroadcastDiscovery = true;
    return params;
}

}  // namespace

SharedFolder::SharedFolder(const std::filesystem::path& folder, std::optional<int> port)
    : m_files(HostKit::FolderFileService::Create(folder)) {
    StartupParams serving = DeviceParams(kServerId, "vxhost share");
    if (port) {
        serving.openListeningPort = true;
        serving.listeningPort = *port;
    }
    serving.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { CreateDAVService(m_files.get()) }, 1));
    m_server = std::make_unique<HostDevice>(serving);
    m_clientDevice = std::make_unique<HostDevice>(DeviceParams(kClientId, "vxhost"));
    (*m_server)->Start();
    (*m_clientDevice)->Start();
    if (!m_clientDevice->WaitToSee(kServerId, std::chrono::seconds(5))) {
        throw VXException(VXErrorCode::DeviceUnreachable,
                          reinterpret_cast<const VXChar*>(u"the sharing device was not seen"));
    }
    m_client.reset(CreateDACClient(reinterpret_cast<const VXChar*>(kServerId),
                                   m_clientDevice->get(), nullptr));
}

std::string SharedFolder::ServiceUrl() const {
    const VXArray<DeviceSpec> devices = (*m_clientDevice)->GetDeviceList();
    for (int i = 0; i < devices.GetCount(); ++i) {
        const VXChar* id = devices[i].id.get();
        if (id == nullptr || std::u16string(reinterpret_cast<const char16_t*>(id)) != kServerId) {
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

SharedFolder::~SharedFolder() {
    m_client.reset();
    m_clientDevice.reset();
    m_server.reset();
}

}  // namespace Vixora::VXHost
