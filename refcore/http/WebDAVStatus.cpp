// The table from the core's failure codes to HTTP statuses, and the error body.
#include "refcore/http/WebDAVStatus.h"

#include <sstream>

#include <pugixml.hpp>

#include "refcore/http/HttpLimits.h"
#include "refcore/http/WebDAVXml.h"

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

// What a failure status of any WebDAV server means to the core's client. A row with an operation
// applies to that operation only and comes before the row for every operation.
struct StatusCode {
    unsigned http;
    std::optional<DAVOperation> operation;
    ErrorCode code;
};

const StatusCode kStatusTable[] = {
    {400, std::nullopt, ErrorCode::InvalidArgument},
    {401, std::nullopt, ErrorCode::AuthenticationFailed},
    {403, std::nullopt, ErrorCode::AccessDenied},
    {404, std::nullopt, ErrorCode::NotFound},
    {405, DAVOperation::CreateDir, ErrorCode::AlreadyExists},  // a resource is there
    {405, std::nullopt, ErrorCode::NotSupported},
    {409, std::nullopt, ErrorCode::NotFound},       // the parent collection is missing
    {412, std::nullopt, ErrorCode::AlreadyExists},  // Overwrite: F on an existing target
    {413, std::nullopt, ErrorCode::InvalidArgument},
    {414, std::nullopt, ErrorCode::InvalidArgument},
    {415, std::nullopt, ErrorCode::InvalidArgument},
    {416, std::nullopt, ErrorCode::InvalidArgument},
    {423, std::nullopt, ErrorCode::AccessDenied},  // locked
    {424, std::nullopt, ErrorCode::AccessDenied},
    {500, std::nullopt, ErrorCode::Unknown},
    {501, std::nullopt, ErrorCode::NotSupported},
    {502, std::nullopt, ErrorCode::DeviceUnreachable},
    {503, std::nullopt, ErrorCode::DeviceUnreachable},
    {504, std::nullopt, ErrorCode::Timeout},
    {507, std::nullopt, ErrorCode::IOError},  // insufficient storage
};

}  // namespace

ErrorCode WebDAVStatus::CodeForStatus(unsigned http, DAVOperation operation) {
    for (const auto& row : kStatusTable) {
        if (row.http == http && (!row.operation || *row.operation == operation)) {
            return row.code;
        }
    }
    return ErrorCode::Unknown;
}

std::optional<WebDAVStatus::Carried> WebDAVStatus::ParseErrorBody(const std::string& body) {
    pugi::xml_document doc;
    if (body.empty() || !WebDAVXml::Parse(body, doc, HttpLimits{}.xmlDepth)) {
        return std::nullopt;
    }
    const auto root = doc.document_element();
    if (!WebDAVXml::NameOf(root).Is("DAV:", "error")) {
        return std::nullopt;
    }
    const auto code = WebDAVXml::Child(root, kNamespace, "code");
    const auto message = WebDAVXml::Child(root, kNamespace, "message");
    if (!code || !message) {
        return std::nullopt;
    }
    const int n = code.text().as_int(-1);
    if (n < 0 || n > static_cast<int>(ErrorCode::InternalError)) {
        return std::nullopt;
    }
    return Carried{static_cast<ErrorCode>(n), message.text().as_string()};
}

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
