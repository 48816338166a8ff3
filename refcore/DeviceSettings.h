// What a device keeps of the startup parameters it was created from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ICredentialsProvider.h"
#include "core/IVXService.h"
#include "core/VXServiceSpec.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

// One master registrar named in the startup parameters.
struct RegistrarAddress {
    std::u16string hostname;
    std::int32_t port = 0;
    std::u16string extra;
};

// Copied once when the core is created: later changes to the parameters object do not reach the
// device. The services and the credentials provider are the host's objects that the device keeps
// for its lifetime, as the contract allows.
struct DeviceSettings {
    std::u16string deviceId;
    std::u16string deviceName;
    std::int32_t deviceType = 0;
    std::vector<vxrt::Ref<Core::IVXService>> services;  // null entries left out
    std::vector<Core::VXServiceSpec::ServiceType> predefinedServices;
    std::vector<RegistrarAddress> registrars;
    bool enableBroadcastDiscovery = false;
    bool openListeningPort = false;
    std::int32_t listeningPort = 0;
    vxrt::Ref<Core::ICredentialsProvider> credentialsProvider;
    std::u16string absolutePathOfLocalDevices;
    std::u16string accountName;
};

}  // namespace Vixora::RefCore
