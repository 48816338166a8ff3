// IInfoService: a client of one device's information service; and the two factories of the
// information service.
#pragma once

#include "api/DeviceSpec.h"
#include "api/IDisposable.h"
#include "api/IVXCore.h"
#include "api/IVXService.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// Made by CreateInfoServiceClient; the receiver owns it and ends it with Dispose(). Failures of
// the core arrive as VXException and leave the client usable.
class IInfoService : public IDisposable {
public:
    virtual ~IInfoService() = 0;
    virtual bool VX_STDCALL Ping() = 0;
    virtual DeviceSpec VX_STDCALL GetDeviceSpecification() = 0;
};

inline IInfoService::~IInfoService() = default;

}  // namespace Vixora

// The core's information service for the local device, to be handed to the core in
// StartupParams::services. The caller owns the result. Failures arrive as VXException.
VX_API Vixora::IVXService* VX_CDECL CreateInfoService();

// A client of the information service of device `deviceid` (a string without text is the empty
// id), reached through `core`. Returns null, without asking the core, when `core` is null or was
// not made by CreateVXCore. The caller owns the result. Failures arrive as VXException.
VX_API Vixora::IInfoService* VX_CDECL CreateInfoServiceClient(const Vixora::VXString& deviceid,
                                                              Vixora::IVXCore* core);
