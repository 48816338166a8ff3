// How the core's failure codes answer over HTTP: one table, and the error body that carries them.
#pragma once

#include <string>

#include <boost/beast/http/status.hpp>

#include "core/ErrorCode.h"

namespace Vixora::RefCore {

class WebDAVStatus {
public:
    // The HTTP status that stands for a failure code of docs/CoreMeanings.md (500 for a code
    // outside the table).
    static boost::beast::http::status ForCode(Core::ErrorCode code);
    // The XML error body beside the status: the DAV: error element with the core's exact code and
    // message in the vx namespace, so that a client of ours can restore the failure.
    static std::string ErrorBody(Core::ErrorCode code, const std::string& message);
    // The namespace of the code and message elements.
    static constexpr const char* kNamespace = "urn:vixora:core";
};

}  // namespace Vixora::RefCore
