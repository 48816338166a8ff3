// SharedFolder: a local folder served by a device of this process, and a second device that
// reaches it through a DAV client, as a host on another machine would.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "api/VXCoreInterop.h"
#include "hostkit/FolderFileService.h"
#include "vxhost/AccountProvider.h"
#include "vxhost/HostDevice.h"

namespace Vixora::VXHost {

// Ownership and order: the folder's file service outlives the serving device (which owns the
// DAV service over it); the client is disposed before the devices stop. Throws VXException when
// the folder cannot be shared or the client device does not see the serving one.
class SharedFolder {
public:
    // With `port`, the serving device also serves the folder over HTTP on 127.0.0.1:`port`
    // (0: a port the system picks). The serving device has broadcast discovery on, so that
    // other devices find it, with the id `id` (empty: HostDevice::DefaultId("share")) and the
    // name `name`. With `keys`, the serving device keeps its TLS key and certificate in its own
    // folder there, serves TLS beside plain HTTP on its port and announces its certificate.
    // With `master` (and a port), the serving device takes the master role with that account:
    // it runs a master registrar on its port, and its files are served to that account only.
    explicit SharedFolder(const std::filesystem::path& folder,
                          std::optional<int> port = std::nullopt, const std::string& id = {},
                          const std::string& name = "vxhost share",
                          const std::filesystem::path& keys = {},
                          std::unique_ptr<AccountProvider> master = nullptr);
    ~SharedFolder();
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    // The DAV client of the share, on the client device.
    IDAVFileService& Client() { return *m_client; }
    // Where the folder's file service is reached, as the client device sees it.
    std::string ServiceUrl() const;
    // The serving device's id, by which others address it (vx://ID/...).
    const std::string& DeviceId() const { return m_serverId; }

private:
    struct FileServiceDisposer {
        void operator()(HostKit::FolderFileService* p) const { p->Dispose(); }
    };
    struct ClientDisposer {
        void operator()(IDAVFileService* p) const { p->Dispose(); }
    };

    std::string m_serverId;
    std::unique_ptr<AccountProvider> m_master;  // outlives the serving device that asks it
    std::unique_ptr<HostKit::FolderFileService, FileServiceDisposer>
        m_files;  // first made, last ended
    std::unique_ptr<HostDevice> m_server;
    std::unique_ptr<HostDevice> m_clientDevice;
    std::unique_ptr<IDAVFileService, ClientDisposer> m_client;  // last made, first ended
};

}  // namespace Vixora::VXHost
