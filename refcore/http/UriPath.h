// UriPath: percent-encoding of the paths in HTTP request targets and WebDAV hrefs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Vixora::RefCore {

// Shared by the WebDAV server and the client, so that what one encodes the other decodes alike.
class UriPath {
public:
    // Escapes every byte but letters, digits, '/', '-', '.', '_' and '~' as %XX.
    static std::string Encode(std::string_view path);
    // Percent-decodes a path; nullopt for a malformed escape or an encoded NUL.
    static std::optional<std::string> Decode(std::string_view path);
};

}  // namespace Vixora::RefCore
