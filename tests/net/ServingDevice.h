// A started device that serves a file service and runs a master registrar on a port the system
// picks, for the tests that reach it over HTTP as a device of another process does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/DAVServiceFactory.h"
#include "core/ICredentialsProvider.h"
#include "core/VXInfoServiceFactory.h"
#include "refcore/http/RemoteDevice.h"
#include "runtime/IDisposable.h"
#include "tests/refcore/CoreTestSupport.h"
#include "tests/refcore/MemoryFileService.h"

namespace Vixora::RefCoreTesting {

class FixedCredentials final : public Core::ICredentials,
                               public Core::ICredentialsProvider,
                               public vxrt::IDisposable {
public:
    FixedCredentials(std::u16string user, std::u16string password)
        : m_user(std::move(user)), m_password(std::move(password)) {}
    vxrt::String get_UserName() override { return vxrt::String(m_user); }
    vxrt::String get_Password() override { return vxrt::String(m_password); }
    vxrt::Ref<Core::ICredentials> get_Credentials() override {
        return vxrt::New<FixedCredentials>(m_user, m_password);
    }
    void Dispose() override {}

private:
    std::u16string m_user, m_password;
};

// A started device with one file service, an open listening port that the system picks, and
// its own credentials ("team", "secret"); a master registrar unless told otherwise.
struct ServingDevice {
    Ends ends;
    vxrt::Ref<MemoryFileService> files = vxrt::New<MemoryFileService>(ends);
    std::u16string id = FreshId("serving");
    vxrt::Ref<Core::IVXCore> core;
    std::string serviceUrl;  // the file service's http:// URL, as the device describes it
    std::uint16_t port = 0;

    // `registrarPort`: a registrar of this process that the device names in its parameters.
    explicit ServingDevice(bool master = true, std::int32_t registrarPort = 0) {
        auto params = Params(id, {.broadcast = false});
        if (registrarPort > 0) {
            params->set_Registrars(vxrt::Array<vxrt::Ref<Core::VXCoreStartupParams::RegistrarHost>>{
                vxrt::New<Core::VXCoreStartupParams::RegistrarHost>(
                    vxrt::String(u"localhost"), registrarPort, vxrt::String(u""))});
        }
        params->set_Services(vxrt::Array<vxrt::Ref<Core::IVXService>>{
            Core::DAVServiceFactory::CreateDAVService(files)});
        params->set_OpenListeningPort(true);
        params->set_ListeningPort(0);
        params->set_CredentialsProvider(vxrt::New<FixedCredentials>(u"team", u"secret"));
        core = Core::VXCoreFactory::CreateVXCore(params);
        core->EnableMasterRole(master);
        core->Start();
        auto spec = Core::VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String(id), core)
                        ->GetDeviceSpecification();
        const auto& services = spec->get_Services();
        for (std::int32_t i = 0; i < services.Length(); ++i) {
            if (services[i]->get_Type() == Core::VXServiceSpec::ServiceType::FileService) {
                serviceUrl = services[i]->get_URL().ToUtf8();
            }
        }
        const auto colon = serviceUrl.rfind(':');
        port = static_cast<std::uint16_t>(std::stoi(serviceUrl.substr(colon + 1)));
    }
    ~ServingDevice() { core->Stop(); }
    RefCore::RemoteDevice Remote() const {
        return RefCore::RemoteDevice("127.0.0.1", port, std::chrono::seconds(10));
    }
};

}  // namespace Vixora::RefCoreTesting
