// String conversion between the core's strings and VXString.
#include "foundation/MarshalHelper.h"

#include <cstddef>
#include <typeinfo>

#include "foundation/ModuleAllocator.h"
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
    // A string of exactly this class (from any module: the type is compared by name when its
    // information is not this module's) holds its text in a module-allocator block, whose size
    // bounds the text: it is copied and measured in one pass, and `get` needs no virtual call. A
    // class derived from VXString may answer `get` from elsewhere, so it takes the general way.
    if (typeid(s) == typeid(VXString)) {
        const VXChar* const text = s.VXString::get();
        if (text == nullptr) {
            return vxrt::String::Empty();
        }
        const std::size_t bound = ModuleAllocator::SizeOf(text) / sizeof(VXChar);
        return vxrt::String::FromBounded(reinterpret_cast<const char16_t*>(text), bound);
    }
    return ToCoreString(s.get());
}

vxrt::String MarshalHelper::ToCoreString(const VXChar* text) {
    if (text == nullptr) {
        return vxrt::String::Empty();
    }
    return vxrt::String(reinterpret_cast<const char16_t*>(text));
}

}  // namespace Vixora::Foundation
