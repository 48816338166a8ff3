// A device of the bridge that shares a local folder through the host kit over HTTP on loopback.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/VXCoreInterop.h"
#include "hostkit/FolderFileService.h"

namespace Vixora::WebDAVTesting {

inline std::string Ascii(const VXString& s) {
    std::string out;
    for (const VXChar* p = s.get(); p != nullptr && *p != 0; ++p) {
        out.push_back(static_cast<char>(*p));
    }
    return out;
}

inline VXString Vx(const std::string& ascii) {
    std::u16string wide(ascii.begin(), ascii.end());
    return VXString(reinterpret_cast<const VXChar*>(wide.c_str()));
}

// A credentials provider that gives one account, for either side of an authenticated exchange.
class Account final : public ICredentials, public ICredentialsProvider {
public:
    Account(std::string user, std::string password)
        : m_user(std::move(user)), m_password(std::move(password)) {}
    VXString GetUserName() override { return Vx(m_user); }
    VXString GetPassword() override { return Vx(m_password); }
    ICredentials* GetCredentials() override { return this; }

private:
    std::string m_user;
    std::string m_password;
};

// Starts a device `id` with an open listening port (`port`, 0: a free one) and broadcast
// discovery, whose one service is the folder; Url() is where its WebDAV share is reached, read from
// the device's own description. With `registrar` the device is also a master registrar that
// admits the account its provider gives (and its share then requires that account too). Stops
// and ends the device and the folder service at scope end.
class ServedFolder {
public:
    ServedFolder(const std::filesystem::path& folder, const std::string& id, int port = 0,
                 ICredentialsProvider* registrar = nullptr)
        : m_files(HostKit::FolderFileService::Create(folder)), m_id(id) {
        StartupParams params;
        params.deviceID = Vx(id);
        params.deviceName = Vx("webdav share");
        params.deviceType = DeviceType::Server;
        params.enableBroadcastDiscovery = true;
        params.openListeningPort = true;
        params.listeningPort = port;
        params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
            new IVXService* [1] { CreateDAVService(m_files) }, 1));
        params.credentialsProvider = registrar;
        m_core = CreateVXCore(params);
        if (registrar != nullptr) {
            m_core->EnableMasterRole(true);
        }
        m_core->Start();
        IInfoService* info = CreateInfoServiceClient(Vx(id), m_core);
        DeviceSpec spec = info->GetDeviceSpecification();
        info->Dispose();
        for (int i = 0; i < spec.services.GetCount(); ++i) {
            if (spec.services[i].type == ServiceType::FileService) {
                m_url = Ascii(spec.services[i].url);
            }
        }
        if (m_url.rfind("http://", 0) != 0) {
            throw std::runtime_error("the share has no http URL: " + m_url);
        }
    }
    ~ServedFolder() {
        try {
            m_core->Stop();
        } catch (const VXException&) {
        }
        m_core->Dispose();
        m_files->Dispose();
    }
    ServedFolder(const ServedFolder&) = delete;
    ServedFolder& operator=(const ServedFolder&) = delete;

    // "http://127.0.0.1:PORT/services/dav/0/"
    const std::string& Url() const { return m_url; }
    const std::string& Id() const { return m_id; }
    int Port() const { return std::stoi(m_url.substr(m_url.rfind(':') + 1)); }
    // "/services/dav/0"
    std::string Prefix() const {
        const auto path = m_url.find('/', 7);
        return m_url.substr(path, m_url.size() - path - 1);
    }

private:
    HostKit::FolderFileService* m_files;
    IVXCore* m_core = nullptr;
    std::string m_id;
    std::string m_url;
};

}  // namespace Vixora::WebDAVTesting
