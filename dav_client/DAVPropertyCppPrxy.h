// DAVPropertyCppPrxy: a core DAV property as a native IDAVProperty.
#pragma once

#include "api/DAVPropertyTypes.h"
#include "api/IDAVProperty.h"
#include "api/VXString.h"
#include "core/IVXDAVProperty.h"
#include "platform/CallingConvention.h"
#include "runtime/Ref.h"

namespace Vixora::DAVClient {

// Forwards every operation to one core property, which it keeps alive through a strong handle
// and never disposes. Every operation runs in the bridged-call frame, so a native caller sees only
// VXException; a proxy over no core property answers every operation with code 0. Exactly one
// owner ends it with Dispose(): the native caller of the factories, or the container of the array
// it was placed in. No lock: concurrent calls reach the core property concurrently.
class DAVPropertyCppPrxy final : public IDAVProperty {
public:
    // Over a property that the core handed out; it may be null.
    explicit DAVPropertyCppPrxy(vxrt::Ref<Core::IVXDAVProperty> prop);
    // A new standard property of the core. A failure of the core factory leaves this constructor.
    explicit DAVPropertyCppPrxy(DAVPropertyTypes type);
    // A new custom property; a string without text is the empty name or namespace.
    DAVPropertyCppPrxy(const VXString& name, const VXString& xmlnamespace);

    DAVPropertyCppPrxy(const DAVPropertyCppPrxy&) = delete;
    DAVPropertyCppPrxy& operator=(const DAVPropertyCppPrxy&) = delete;

    void VX_STDCALL Dispose() override;
    DAVPropertyTypes VX_STDCALL GetType() override;
    VXString VX_STDCALL GetName() override;
    VXString VX_STDCALL GetXmlNamespace() override;
    void VX_STDCALL SetCustomName(const VXString& xmlName, const VXString& xmlNamespace) override;
    VXString VX_STDCALL GetValue() override;
    void VX_STDCALL SetValue(const VXString& value) override;

    // After the interface's last slot. Releases the handle only.
    virtual ~DAVPropertyCppPrxy();

private:
    vxrt::Ref<Core::IVXDAVProperty> m_coreProperty;
};

}  // namespace Vixora::DAVClient
