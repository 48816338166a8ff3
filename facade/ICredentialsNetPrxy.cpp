// ICredentialsNetPrxy: user name and password read from a native credentials object.
#include "facade/ICredentialsNetPrxy.h"

#include "foundation/MarshalHelper.h"

namespace Vixora::Facade {

using Foundation::MarshalHelper;

ICredentialsNetPrxy::ICredentialsNetPrxy(Vixora::ICredentials* p) noexcept : m_native(p) {}

ICredentialsNetPrxy::~ICredentialsNetPrxy() = default;

// The returned VXString is destroyed, freeing its buffer, once the core string has been made.
vxrt::String ICredentialsNetPrxy::get_UserName() {
    return MarshalHelper::ToCoreString(m_native.Get()->GetUserName());
}

vxrt::String ICredentialsNetPrxy::get_Password() {
    return MarshalHelper::ToCoreString(m_native.Get()->GetPassword());
}

void ICredentialsNetPrxy::Dispose() {
    m_native.Dispose();
}

}  // namespace Vixora::Facade
