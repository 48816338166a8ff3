// Creates devices: every core object is a device on the in-process network.
#include "core/VXCoreFactory.h"

#include "core/VXCoreException.h"
#include "refcore/Device.h"
#include "refcore/ProcessNetwork.h"

namespace Vixora::Core {

namespace {

// A null string becomes an empty one, so the device never sees a null, and it cannot tell a null
// field from an empty one.
std::u16string TextOf(const vxrt::String& s) {
    return s.IsNull() ? std::u16string() : std::u16string(s.View());
}

// Copies what the device keeps; arrays may be null and their elements too.
RefCore::DeviceSettings SettingsOf(VXCoreStartupParams& params) {
    RefCore::DeviceSettings s;
    s.deviceId = TextOf(params.get_DeviceID());
    s.deviceName = TextOf(params.get_DeviceName());
    s.deviceType = static_cast<std::int32_t>(params.get_DeviceType());
    // Null entries in the service array are skipped, so the settings list only the services that
    // exist; a null array leaves the list empty.
    if (auto services = params.get_Services(); !services.IsNull()) {
        for (std::int32_t i = 0; i < services.Length(); ++i) {
            if (services[i]) {
                s.services.push_back(services[i]);
            }
        }
    }
    // Service types are plain values, so each one is copied without a null check.
    if (auto types = params.get_PredefinedServices(); !types.IsNull()) {
        for (std::int32_t i = 0; i < types.Length(); ++i) {
            s.predefinedServices.push_back(types[i]);
        }
    }
    // Each non-null registrar is flattened into a RegistrarAddress of hostname, port and extra
    // text. Those texts are copied into u16strings here, so the device does not read the registrar
    // objects again.
    if (auto registrars = params.get_Registrars(); !registrars.IsNull()) {
        for (std::int32_t i = 0; i < registrars.Length(); ++i) {
            if (const auto& r = registrars[i]) {
                s.registrars.push_back(RefCore::RegistrarAddress{
                    TextOf(r->get_Hostname()), r->get_Port(), TextOf(r->get_Extra())});
            }
        }
    }
    s.enableBroadcastDiscovery = params.get_EnableBroadcastDiscovery();
    s.openListeningPort = params.get_OpenListeningPort();
    s.listeningPort = params.get_ListeningPort();
    s.credentialsProvider = params.get_CredentialsProvider();
    s.absolutePathOfLocalDevices = TextOf(params.get_AbsolutePathOfLocalDevices());
    s.accountName = TextOf(params.get_Accountname());
    return s;
}

}  // namespace

vxrt::Ref<IVXCore> VXCoreFactory::CreateVXCore(vxrt::Ref<VXCoreStartupParams> params) {
    // A null parameter Ref is rejected with InvalidArgument before any settings are read or any
    // device is built.
    if (!params) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A core needs startup parameters."));
    }
    // The device receives the copied settings together with RefCore::ProcessNetwork(), and the
    // shared_ptr is wrapped as the IVXCore Ref that the host gets back.
    return vxrt::Ref<IVXCore>(
        std::make_shared<RefCore::Device>(SettingsOf(*params), RefCore::ProcessNetwork()));
}

}  // namespace Vixora::Core
