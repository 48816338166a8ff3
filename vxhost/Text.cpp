// UTF-8 and UTF-16 conversion for the command line.
#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point as 1 to 4 bytes. The branch is chosen by the code point's size, and the
// low bits go six at a time into continuation bytes.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        // For example, U+1F600 becomes 0xF600 after the subtraction, which gives the high unit
        // 0xD83D and the low unit 0xDE00.
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

std::u16string Utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes (0x80 to 0xBF) and the leads 0xC0 and 0xC1 get -1. Any 0xC0 or 0xC1
        // sequence would be overlong, so no 2-byte overlong check is needed later.
        const int extra = lead < 0x80                   ? 0
                          : lead >= 0xF0 && lead < 0xF5 ? 3
                          : lead >= 0xE0                ? 2
                          : lead >= 0xC2 && lead < 0xE0 ? 1
                                                        : -1;
        // A sequence that would run past the end yields one U+FFFD for its lead. Decoding then
        // resumes at the very next byte.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) {
            AppendUtf16(out, kReplacement);  // a stray or truncated sequence
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
        // For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            ok = ok && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        const bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
        // A bad continuation byte, an overlong form, a value above U+10FFFF or an encoded
        // surrogate all give one U+FFFD and advance by a single byte.
        if (!ok || overlong || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string Utf8(const VXChar* text) {
    std::string out;
    for (const VXChar* p = text; p != nullptr && *p != 0; ++p) {
        const char32_t unit = static_cast<char16_t>(*p);
        // A pair needs a high unit followed by a low unit. When p[1] is the terminator, the test
        // fails and the loop stops on the next step.
        if (unit >= 0xD800 && unit < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            AppendUtf8(out,
                       0x10000 + ((unit - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00));
            ++p;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

VXString ToVX(std::string_view utf8) {
    const std::u16string text = Utf16(utf8);
    return VXString(reinterpret_cast<const VXChar*>(text.c_str()));
}

}  // namespace Vixora::VXHost
