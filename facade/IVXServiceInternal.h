// IVXServiceInternal: how the library finds the core service behind its own IVXService objects.
#pragma once

#include "core/IVXService.h"
#include "runtime/Ref.h"

// The library's internal interfaces live in namespace VXInterop, outside the public namespace
// Vixora: hosts never see or implement them.
namespace VXInterop {

// Implemented, as a second base, by every IVXService that the library makes. A cross-cast from
// IVXService* to this interface tells the library's own services from a host's; a host's service
// does not have it.
class IVXServiceInternal {
public:
    virtual ~IVXServiceInternal() = default;
    // The core service that the native object wraps.
    virtual vxrt::Ref<Vixora::Core::IVXService> GetManagedService() = 0;
};

}  // namespace VXInterop
