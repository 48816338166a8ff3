// The runtime's explicit disposal contract, separate from memory release.
#pragma once

#include "runtime/RuntimeApi.h"

namespace vxrt {

// Dispose() releases what an object holds outside memory (native objects, COM references). The
// runtime never calls it by itself: an object whose last handle goes is freed without disposal.
class VXRT_API IDisposable {
public:
    virtual void Dispose() = 0;

protected:
    virtual ~IDisposable() = default;
};

}  // namespace vxrt
