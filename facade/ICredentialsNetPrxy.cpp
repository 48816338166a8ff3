// ICredentialsNetPrxy: user name and password read from a native credentials object.
#include "facade/ICredentialsNetPrxy.h"

#include "foundation/MarshalHelper.h"
#include "runtime/Exception.h"
#include "runtime/Throw.h"

namespace Vixora::Facade {

using Foundation::MarshalHelper;

ICredentialsNetPrxy::ICredentialsNetPrxy(Vixora::ICredentials* p) noexcept : m_ptr(p) {}

ICredentialsNetPrxy::~ICredentialsNetPrxy() = default;

// The returned VXString is destroyed, freeing its buffer, once the core string has been made.
vxrt::String ICredentialsNetPrxy::get_UserName() {
    return MarshalHelper::ToCoreString(Native().GetUserName());
}

vxrt::String ICredentialsNetPrxy::get_Password() {
    return MarshalHelper::ToCoreString(Native().GetPassword());
}

void ICredentialsNetPrxy::Dispose() {
    m_disposed = true;
}

Vixora::ICredentials& ICredentialsNetPrxy::Native() const {
    if (m_disposed) {
        throw vxrt::ObjectDisposedException();
    }
    if (m_ptr == nullptr) {
        vxrt::ThrowNullReference();
    }
    return *m_ptr;
}

}  // namespace Vixora::Facade
