// HostKitError: the host kit's failures as VXException, with system errors mapped to codes.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "api/VXErrorCode.h"
#include "api/VXException.h"

namespace Vixora::HostKit {

// Every failure of the host kit reaches the caller as VXException with a code of
// docs/CoreMeanings.md and a UTF-8 message turned into UTF-16. Stateless.
class HostKitError {
public:
    // The code for a system error (a table: missing is NotFound, existing AlreadyExists,
    // refused AccessDenied, too long InvalidArgument); anything else is IOError.
    static VXErrorCode CodeOf(std::error_code ec) noexcept;
    // A VXException with `code` and `message`.
    static VXException Make(VXErrorCode code, std::string_view message);
    [[noreturn]] static void Throw(VXErrorCode code, std::string_view message);
    // Throws with the code of `ec`, its text appended to `message`.
    [[noreturn]] static void Throw(std::error_code ec, std::string_view message);

    // UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
    static std::u16string Utf16(std::string_view utf8);
    // UTF-16 to UTF-8; false on a lone surrogate.
    static bool Utf8(std::u16string_view utf16, std::string& out);
};

}  // namespace Vixora::HostKit
