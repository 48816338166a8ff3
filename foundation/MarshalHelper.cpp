// String conversion between the core's strings and VXString.
#include "foundation/MarshalHelper.h"

#include "runtime/Throw.h"

namespace Vixora::Foundation {

static_assert(sizeof(VXChar) == sizeof(char16_t));

VXString MarshalHelper::ToString(const vxrt::String& s) {
    if (s.IsNull()) {
        return VXString();
    }
    // The core knows the text's length: one allocation and one copy, no scan. An embedded NUL
    // still ends the text for every reader.
    const std::u16string_view text = s.View();
    return VXString(reinterpret_cast<const VXChar*>(text.data()), text.size());
}

VXString MarshalHelper::ToNativeArgument(const vxrt::String& s) {
    if (s.IsNull()) {
        vxrt::ThrowNullReference();
    }
    return ToString(s);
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
