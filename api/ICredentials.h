// ICredentials: one user name and password that a host hands to the core on request.
#pragma once

#include "api/VXString.h"

namespace Vixora {

// Implemented by the host. The operations use the ordinary member-function convention, not
// stdcall. Slot 0 is an operation that the library never calls; it is a plain virtual operation
// rather than a virtual destructor, because a virtual destructor takes two slots on some ABIs and
// would move GetUserName and GetPassword away from slots 1 and 2. The host owns the object; the
// library never deletes it.
class ICredentials {
public:
    // Never called by the library; a host may leave it as it is.
    virtual void Reserved() {}
    // The user name, returned by value; its buffer must come from VXCoreInteropAlloc (the
    // VXString constructors ensure that), since the library frees it.
    virtual VXString GetUserName() = 0;
    // The password, returned by value; the library frees its buffer.
    virtual VXString GetPassword() = 0;

protected:
    ~ICredentials() = default;
};

}  // namespace Vixora
