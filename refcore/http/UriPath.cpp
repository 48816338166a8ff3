// Percent-encoding of paths.
#include "refcore/http/UriPath.h"

#include <cctype>

namespace Vixora::RefCore {

namespace {

// Gives the value of one hex digit in either case. Any other character gives -1, which Decode
// takes as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::string UriPath::Encode(std::string_view path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // Every other byte becomes three characters, including each byte of a multi-byte UTF-8
        // character. For example, a space (0x20) gives "%20".
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> UriPath::Decode(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out.push_back(path[i]);
            continue;
        }
        // An escape needs two characters after the '%'. For "a%4", i is 1 and i + 2 equals the
        // size 3, so the path is refused.
        if (i + 2 >= path.size()) {
            return std::nullopt;
        }
        const int hi = HexValue(path[i + 1]);
        const int lo = HexValue(path[i + 2]);
        // "%00" is refused, so a decoded path never holds a NUL byte.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
            return std::nullopt;
        }
        // For "%2F", 2 * 16 + 15 gives 47, a '/'. After decoding, an encoded slash cannot be told
        // apart from a literal one.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

}  // namespace Vixora::RefCore
