// ICredentialsProviderNetPrxy: credentials requests from the core forwarded to a native provider.
#include "facade/ICredentialsProviderNetPrxy.h"

#include "facade/ICredentialsNetPrxy.h"
#include "runtime/Exception.h"
#include "runtime/Throw.h"

namespace Vixora::Facade {

ICredentialsProviderNetPrxy::ICredentialsProviderNetPrxy(Vixora::ICredentialsProvider* p) noexcept
    : m_ptr(p) {}

ICredentialsProviderNetPrxy::~ICredentialsProviderNetPrxy() = default;

vxrt::Ref<Core::ICredentials> ICredentialsProviderNetPrxy::get_Credentials() {
    if (m_disposed) {
        throw vxrt::ObjectDisposedException();
    }
    if (m_ptr == nullptr) {
        vxrt::ThrowNullReference();
    }
    return vxrt::New<ICredentialsNetPrxy>(m_ptr->GetCredentials());
}

void ICredentialsProviderNetPrxy::Dispose() {
    m_disposed = true;
}

}  // namespace Vixora::Facade
