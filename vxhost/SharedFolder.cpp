// Sharing a folder between two devices of this process.
#include "vxhost/SharedFolder.h"

#include <chrono>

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

SharedFolder::SharedFolder(const std::filesystem::path& folder)
    : m_files(HostKit::FolderFileService::Create(folder)) {
    StartupParams serving = DeviceParams(kServerId, "vxhost share");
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

SharedFolder::~SharedFolder() {
    m_client.reset();
    m_clientDevice.reset();
    m_server.reset();
}

}  // namespace Vixora::VXHost
