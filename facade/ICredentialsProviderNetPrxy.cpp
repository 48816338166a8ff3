// ICredentialsProviderNetPrxy: credentials requests from the core forwarded to a native provider.
#include "facade/ICredentialsProviderNetPrxy.h"

#include "facade/ICredentialsNetPrxy.h"

namespace Vixora::Facade {

ICredentialsProviderNetPrxy::ICredentialsProviderNetPrxy(Vixora::ICredentialsProvider* p) noexcept
    : m_native(p) {}

ICredentialsProviderNetPrxy::~ICredentialsProviderNetPrxy() = default;

vxrt::Ref<Core::ICredentials> ICredentialsProviderNetPrxy::get_Credentials() {
    return vxrt::New<ICredentialsNetPrxy>(m_native.Get()->GetCredentials());
}

void ICredentialsProviderNetPrxy::Dispose() {
    m_native.Dispose();
}

}  // namespace Vixora::Facade
