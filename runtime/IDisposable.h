// The runtime's explicit disposal contract, separate from memory release.
#pragma once

#include "platform/CallingConvention.h"

namespace vxrt {

// Dispose() releases what an object holds outside memory (native objects, COM references). The
// runtime never calls it by itself: an object whose last handle goes is freed without disposal.
class VX_SHARED_TYPE IDisposable {
public:
    virtual void Dispose() = 0;

protected:
    virtual ~IDisposable() = default;
};

}  // namespace vxrt
