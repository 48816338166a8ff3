// How the core's failure codes answer over HTTP: one table, and the error body that carries them.
#pragma once

#include <optional>
#include <string>

#include <boost/beast/http/status.hpp>

#include "core/ErrorCode.h"
#include "refcore/DAVRecords.h"

namespace Vixora::RefCore {

class WebDAVStatus {
public:
    // The HTTP status that stands for a failure code of docs/CoreMeanings.md (500 for a code
    // outside the table).
    static boost::beast::http::status ForCode(Core::ErrorCode code);
    // The XML error body beside the status: the DAV: error element with the core's exact code and
    // message in the vx namespace, so that a client of ours can restore the failure.
    static std::string ErrorBody(Core::ErrorCode code, const std::string& message);
    // The other way, for the core's client: the code that an HTTP failure status stands for when
    // it answers `operation` (a MKCOL's 405 says that something is there already, another
    // method's that the server does not allow it). Unknown (0) for a status outside the table.
    static Core::ErrorCode CodeForStatus(unsigned status, DAVOperation operation);
    // The code and message that an error body of ours carries; nullopt for any other body.
    struct Carried {
        Core::ErrorCode code;
        std::string message;
    };
    static std::optional<Carried> ParseErrorBody(const std::string& body);
    // The namespace of the code and message elements.
    static constexpr const char* kNamespace = "urn:vixora:core";
};

}  // namespace Vixora::RefCore
