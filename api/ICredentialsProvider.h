// ICredentialsProvider: what the core asks for credentials whenever it needs them.
#pragma once

#include "api/ICredentials.h"

namespace Vixora {

// Implemented by the host and passed in StartupParams; it must stay valid as long as the core
// object made from those parameters exists. Ordinary member-function convention. Slot 0 is a
// plain virtual operation that the library never calls, so that GetCredentials keeps slot 1 on
// every ABI.
class ICredentialsProvider {
public:
    // Never called by the library; a host may leave it as it is.
    virtual void Reserved() {}
    // The credentials to use now. The host keeps ownership; the object must stay valid for as
    // long as the core may read it.
    virtual ICredentials* GetCredentials() = 0;

protected:
    ~ICredentialsProvider() = default;
};

}  // namespace Vixora
