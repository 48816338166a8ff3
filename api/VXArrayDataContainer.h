// The reference-counted storage behind VXArray handles.
#pragma once

#include "platform/CallingConvention.h"

namespace Vixora {

// Storage shared by VXArray handles. Every access goes through these four stdcall slots, so the
// storage is always freed by the code of the module that made it. No virtual destructor: a
// container destroys itself inside its own Release.
template <class T>
class VXArrayDataContainer {
public:
    virtual long VX_STDCALL AddRef() = 0;
    virtual long VX_STDCALL Release() = 0;
    virtual T* VX_STDCALL get() const = 0;
    virtual int VX_STDCALL size() const = 0;

protected:
    ~VXArrayDataContainer() = default;
};

}  // namespace Vixora
