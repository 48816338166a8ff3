// IVXService: a service that the core offers to peers, as a native host sees it.
#pragma once

#include "api/IDisposable.h"
#include "api/ServiceSpec.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// Made by CreateInfoService and the DAV service factory; the receiver owns it and ends it with
// Dispose(). Handing it to the core in StartupParams::services makes the core offer the very
// service that it wraps. Failures of the core arrive as VXException.
class IVXService : public IDisposable {
public:
    virtual ~IVXService() = 0;
    virtual bool VX_STDCALL RequiresAuth() = 0;
    virtual bool VX_STDCALL RequiresEncryption() = 0;
    virtual ServiceSpec VX_STDCALL GetServiceSpec() = 0;
};

inline IVXService::~IVXService() = default;

}  // namespace Vixora
