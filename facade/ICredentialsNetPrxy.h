// ICredentialsNetPrxy: a host's credentials object as the core sees it.
#pragma once

#include "api/ICredentials.h"
#include "core/ICredentials.h"
#include "foundation/NativeObjectRef.h"
#include "runtime/IDisposable.h"

namespace Vixora::Facade {

// Every read goes to the native object again; nothing is cached. The native object is not
// owned. A proxy over no native object answers every read with the runtime's null-reference
// exception, a disposed one with the object-disposed exception. Native failures pass to the core
// untranslated. No lock: Dispose must not race with reads of the same proxy.
// (Inside this class, ICredentials names the core interface; the native one is qualified.)
class ICredentialsNetPrxy final : public Core::ICredentials, public vxrt::IDisposable {
public:
    explicit ICredentialsNetPrxy(Vixora::ICredentials* p) noexcept;
    ~ICredentialsNetPrxy() override;

    vxrt::String get_UserName() override;
    vxrt::String get_Password() override;

    // Ends the link; releases nothing, since the native object stays the host's.
    void Dispose() override;

private:
    Foundation::NativeObjectRef<Vixora::ICredentials> m_native;  // borrowed
};

}  // namespace Vixora::Facade
