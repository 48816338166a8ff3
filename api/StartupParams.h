// StartupParams: everything a host says about the core it wants, passed to CreateVXCore.
#pragma once

#include "api/DeviceType.h"
#include "api/ICredentialsProvider.h"
#include "api/IVXService.h"
#include "api/RegistrarHost.h"
#include "api/ServiceType.h"
#include "api/VXArray.h"
#include "api/VXString.h"

namespace Vixora {

// A plain record. Copies deep-copy the strings and share each array's container; the core object
// keeps such a copy for its lifetime. Strings without text reach the core as empty texts; an
// empty array leaves the core's own default in place. The provider is not owned: it must outlive
// the core object. Services that this library did not make are not offered by the core.
struct StartupParams {
    VXString deviceName;
    VXString deviceID;
    DeviceType deviceType = DeviceType::Unknown;
    VXArray<IVXService*> services;
    VXArray<ServiceType> predefinedServices;
    VXArray<RegistrarHost> registrars;
    bool enableBroadcastDiscovery = false;
    bool openListeningPort = false;
    int listeningPort = 0;
    ICredentialsProvider* credentialsProvider = nullptr;
    VXString absolutePathOfLocalDevices;
    VXString accountName;
};

}  // namespace Vixora
