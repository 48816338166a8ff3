// String conversion between the core's strings and VXString.
#include "foundation/MarshalHelper.h"

#include "runtime/Throw.h"

namespace Vixora::Foundation {

static_assert(sizeof(VXChar) == sizeof(char16_t));

VXString MarshalHelper::ToString(const vxrt::String& s) {
    if (s.IsNull()) {
        return VXString();
    }
    // The core's text is stored zero-terminated, so it needs no temporary buffer.
    return VXString(reinterpret_cast<const VXChar*>(s.Data()));
}

VXString MarshalHelper::ToNativeArgument(const vxrt::String& s) {
    if (s.IsNull()) {
        vxrt::ThrowNullReference();
    }
    const VXString converted = ToString(s);
    return VXString(converted);
}

vxrt::String MarshalHelper::ToCoreString(const VXString& s) {
    return ToCoreString(s.get());
}

vxrt::String MarshalHelper::ToCoreString(const VXChar* text) {
    if (text == nullptr) {
        return vxrt::String::Empty();
    }
    return vxrt::String(reinterpret_cast<const char16_t*>(text));
}

}  // namespace Vixora::Foundation
