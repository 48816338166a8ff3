// Text between the terminal's UTF-8 and the API's UTF-16 strings.
#pragma once

#include <string>
#include <string_view>

#include "api/VXChar.h"
#include "api/VXString.h"

namespace Vixora::VXHost {

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string Utf16(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Null is the empty text.
std::string Utf8(const VXChar* text);
inline std::string Utf8(const VXString& text) {
    return Utf8(text.get());
}
// A native string holding `utf8`.
VXString ToVX(std::string_view utf8);

}  // namespace Vixora::VXHost
