// ICredentialsProviderNetPrxy: a host's credentials provider as the core sees it.
#pragma once

#include "api/ICredentialsProvider.h"
#include "core/ICredentialsProvider.h"
#include "foundation/NativeObjectRef.h"
#include "runtime/IDisposable.h"

namespace Vixora::Facade {

// Made by the startup conversion, also over a null provider: such a proxy answers the core's
// request with the runtime's null-reference exception. Each request asks the native provider
// again and wraps its answer in a new ICredentialsNetPrxy. The provider is not owned; native
// failures pass to the core untranslated. A disposed proxy answers with the object-disposed
// exception. No lock: Dispose must not race with requests to the same proxy.
class ICredentialsProviderNetPrxy final : public Core::ICredentialsProvider,
                                          public vxrt::IDisposable {
public:
    explicit ICredentialsProviderNetPrxy(Vixora::ICredentialsProvider* p) noexcept;
    ~ICredentialsProviderNetPrxy() override;

    vxrt::Ref<Core::ICredentials> get_Credentials() override;

    // Ends the link; releases nothing, since the provider stays the host's.
    void Dispose() override;

private:
    Foundation::NativeObjectRef<Vixora::ICredentialsProvider> m_native;  // borrowed
};

}  // namespace Vixora::Facade
