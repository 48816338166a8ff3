// DAVProperty: the host kit's IDAVProperty, a plain value that a native file service hands out.
#pragma once

#include <string>

#include "api/DAVPropertyTypes.h"
#include "api/IDAVProperty.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora::HostKit {

// The values of one property, as the host kit keeps them (UTF-16 texts).
struct DAVPropertyValue {
    DAVPropertyTypes type = DAVPropertyTypes::Custom;
    std::u16string name;
    std::u16string xmlNamespace;
    std::u16string value;
};

// Holds its values and nothing else. Ownership: whoever receives it ends it with Dispose(),
// which deletes it; inside an array it belongs to the array. Not thread-safe (a value object
// used by one thread at a time).
class DAVProperty final : public IDAVProperty {
public:
    static DAVProperty* Create(DAVPropertyValue value);

    void VX_STDCALL Dispose() override;
    DAVPropertyTypes VX_STDCALL GetType() override;
    VXString VX_STDCALL GetName() override;
    VXString VX_STDCALL GetXmlNamespace() override;
    void VX_STDCALL SetCustomName(const VXString& xmlName, const VXString& xmlNamespace) override;
    VXString VX_STDCALL GetValue() override;
    void VX_STDCALL SetValue(const VXString& value) override;

    // The text of a native string; a string without buffer reads as empty.
    static std::u16string Text(const VXString& s);
    static VXString Native(const std::u16string& s);
    // The values of any IDAVProperty (the caller's or ours).
    static DAVPropertyValue ValueOf(IDAVProperty& p);

private:
    explicit DAVProperty(DAVPropertyValue value);
    ~DAVProperty() = default;

    DAVPropertyValue m_value;
};

}  // namespace Vixora::HostKit
