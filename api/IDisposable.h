// The base of the native object interfaces: Dispose() in slot 0 ends the object.
#pragma once

#include "platform/CallingConvention.h"

namespace Vixora {

// No virtual destructor: an object is ended only through Dispose().
class IDisposable {
public:
    virtual void VX_STDCALL Dispose() = 0;

protected:
    ~IDisposable() = default;
};

}  // namespace Vixora
