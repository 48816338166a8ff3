// The table from the core's failure codes to HTTP statuses, and the error body.
#include "refcore/http/WebDAVStatus.h"

#include <sstream>

#include <pugixml.hpp>

namespace Vixora::RefCore {

using boost::beast::http::status;
using Core::ErrorCode;

namespace {

struct CodeStatus {
    ErrorCode code;
    status http;
};

// A failure that names nothing in particular is the server's (500); an exists-already is a
// failed precondition of the request (Overwrite: F, an existing folder), as RFC 4918 answers it.
constexpr CodeStatus kTable[] = {
    {ErrorCode::Unknown, status::internal_server_error},
    {ErrorCode::InvalidArgument, status::bad_request},
    {ErrorCode::NotFound, status::not_found},
    {ErrorCode::AlreadyExists, status::precondition_failed},
    {ErrorCode::AccessDenied, status::forbidden},
    {ErrorCode::DeviceUnreachable, status::bad_gateway},
    {ErrorCode::Timeout, status::gateway_timeout},
    {ErrorCode::Cancelled, status::service_unavailable},
    {ErrorCode::IOError, status::internal_server_error},
    {ErrorCode::NotSupported, status::not_implemented},
    {ErrorCode::NotStarted, status::service_unavailable},
    {ErrorCode::AlreadyStarted, status::conflict},
    {ErrorCode::AuthenticationFailed, status::forbidden},
    {ErrorCode::InternalError, status::internal_server_error},
};

}  // namespace

status WebDAVStatus::ForCode(ErrorCode code) {
    for (const auto& row : kTable) {
        if (row.code == code) {
            return row.http;
        }
    }
    return status::internal_server_error;
}

std::string WebDAVStatus::ErrorBody(ErrorCode code, const std::string& message) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto error = doc.append_child("D:error");
    error.append_attribute("xmlns:D") = "DAV:";
    error.append_attribute("xmlns:vx") = kNamespace;
    error.append_child("vx:code").text() = static_cast<int>(code);
    error.append_child("vx:message").text() = message.c_str();
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace Vixora::RefCore
