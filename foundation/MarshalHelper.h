// String conversion between the core's strings and VXString, in both directions.
#pragma once

#include "api/VXChar.h"
#include "api/VXString.h"
#include "runtime/String.h"

namespace Vixora::Foundation {

class MarshalHelper {
public:
    // A null core string gives a VXString without buffer; an empty one an empty, non-null text.
    // An embedded NUL ends the text.
    static VXString ToString(const vxrt::String& s);
    // The string that a native callee receives from the core: its own copy of the converted
    // text, whose buffer holds the text and the terminator even when the text is empty. A null
    // string has no text to give and raises NullReferenceException before anything is made.
    static VXString ToNativeArgument(const vxrt::String& s);
    // The text of `s`; a VXString without buffer gives the empty core string, never null.
    static vxrt::String ToCoreString(const VXString& s);
    // The same for zero-terminated text; a null pointer gives the empty core string.
    static vxrt::String ToCoreString(const VXChar* text);
};

}  // namespace Vixora::Foundation
