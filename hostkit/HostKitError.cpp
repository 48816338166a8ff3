// HostKitError: the host kit's failures as VXException, with system errors mapped to codes.
#include "hostkit/HostKitError.h"

#include <cstdint>

#include "api/VXChar.h"

namespace Vixora::HostKit {

namespace {

// One mapping from a portable error condition to the code a caller sees.
struct ErrcRow {
    std::errc errc;
    VXErrorCode code;
};

// CodeOf searches this in order. A missing parent folder (not_a_directory) reads as NotFound, and
// a target folder that is not empty reads as AlreadyExists.
constexpr ErrcRow kErrcTable[] = {
    {std::errc::no_such_file_or_directory, VXErrorCode::NotFound},
    {std::errc::not_a_directory, VXErrorCode::NotFound},
    {std::errc::file_exists, VXErrorCode::AlreadyExists},
    {std::errc::directory_not_empty, VXErrorCode::AlreadyExists},
    {std::errc::permission_denied, VXErrorCode::AccessDenied},
    {std::errc::operation_not_permitted, VXErrorCode::AccessDenied},
    {std::errc::read_only_file_system, VXErrorCode::AccessDenied},
    {std::errc::too_many_symbolic_link_levels, VXErrorCode::AccessDenied},  // a link, refused
    {std::errc::is_a_directory, VXErrorCode::AccessDenied},
    {std::errc::filename_too_long, VXErrorCode::InvalidArgument},
    {std::errc::invalid_argument, VXErrorCode::InvalidArgument},
};

}  // namespace

// Compares through std::error_code's equivalence with std::errc, so a system-specific error
// matches the row of its generic condition. Anything unlisted becomes IOError.
VXErrorCode HostKitError::CodeOf(std::error_code ec) noexcept {
    for (const ErrcRow& row : kErrcTable) {
        if (ec == row.errc) {
            return row.code;
        }
    }
    return VXErrorCode::IOError;
}

// Converts the UTF-8 message to UTF-16 and passes its null-terminated text to VXException.
VXException HostKitError::Make(VXErrorCode code, std::string_view message) {
    const std::u16string text = Utf16(message);
    return VXException(code, reinterpret_cast<const VXChar*>(text.c_str()));
}

void HostKitError::Throw(VXErrorCode code, std::string_view message) {
    throw Make(code, message);
}

// Appends the system's own description after ": ", so the message reads as the caller's text
// followed by the reason the system gave.
void HostKitError::Throw(std::error_code ec, std::string_view message) {
    std::string text(message);
    text += ": ";
    text += ec.message();
    throw Make(CodeOf(ec), text);
}

// Decodes leniently. A byte that starts no valid sequence, a truncated or overlong sequence, a
// surrogate or a value above 0x10FFFF becomes U+FFFD, and only one byte is consumed, so decoding
// resumes at the next byte.
std::u16string HostKitError::Utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<std::uint8_t>(utf8[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else {
            // The lead byte gives the length: 0xC2 to 0xDF two bytes, 0xE0 to 0xEF three, 0xF0 to
            // 0xF4 four. 0x80 to 0xC1 get 0. Bytes from 0xF5 up land in the three-byte case but
            // fail the b0 < 0xF5 test below.
            const std::size_t len = b0 >= 0xF0 && b0 < 0xF5 ? 4
                                    : b0 >= 0xE0            ? 3
                                    : b0 >= 0xC2            ? 2
                                                            : 0;
            if (len > 0 && b0 < 0xF5 && i + len <= utf8.size()) {
                // Keeps the payload bits of the lead byte: 0x7F >> 2 is 0x1F for two bytes, 0x0F
                // for three and 0x07 for four.
                std::uint32_t v = b0 & (0x7F >> len);
                bool ok = true;
                for (std::size_t k = 1; k < len; ++k) {
                    const auto b = static_cast<std::uint8_t>(utf8[i + k]);
                    ok = ok && (b & 0xC0) == 0x80;
                    v = (v << 6) | (b & 0x3F);
                }
                // This is the smallest value each length may encode; below it the form is
                // overlong. For example, E0 80 80 gives 0, which is under 0x800, so it is refused.
                const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
                if (ok && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                    cp = v;
                    n = len;
                }
            }
        }
        // Above U+FFFF the value becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

// Strict where Utf16 is lenient: a high surrogate without a low one after it, or a lone low
// surrogate, returns false, with `out` holding what was written so far.
bool HostKitError::Utf8(std::u16string_view utf16, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) {
                return false;
            }
            // Recombines a pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        // Emits one byte below 0x80, two below 0x800, three below 0x10000 and four otherwise.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

}  // namespace Vixora::HostKit
