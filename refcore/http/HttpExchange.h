// One request as a handler sees it: its header, its body to read, the response to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/beast/http.hpp>

namespace Vixora::RefCore {

// Thrown by an exchange when the request cannot be served at the HTTP level (a body too large,
// a body cut short); `status` is the answer when none has been sent yet.
struct HttpFailure {
    boost::beast::http::status status;
    std::string reason;
};

// Implemented by the connection that carries the request; used by the handler on the
// connection's worker thread only. The handler sends exactly one response: either Send, or
// SendHeader followed by WriteBody calls that together give the announced Content-Length.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;

    virtual const boost::beast::http::request_header<>& Request() const = 0;
    // Whether the request announces a body (Content-Length > 0 or chunked).
    virtual bool HasBody() const = 0;
    // The whole body as text; HttpFailure 413 beyond `limit` bytes, 400 when cut short.
    virtual std::string ReadBody(std::size_t limit) = 0;
    // The next bytes of the body (at most `size`); 0 at its end. HttpFailure when the client
    // sends less than it announced, too slowly or not at all.
    virtual std::size_t ReadBodySome(std::uint8_t* data, std::size_t size) = 0;

    virtual void Send(boost::beast::http::response<boost::beast::http::string_body>& response) = 0;
    // Sends the header as given (its Content-Length is kept as set).
    virtual void SendHeader(
        boost::beast::http::response<boost::beast::http::empty_body>& header) = 0;
    virtual void WriteBody(const std::uint8_t* data, std::size_t size) = 0;
    virtual bool ResponseStarted() const = 0;
    // Whether the request came over TLS (an exchange that cannot tell says no).
    virtual bool Encrypted() const { return false; }
};

// What answers the requests of a server's connections; called on their worker threads, several
// at once.
class HttpRequestHandler {
public:
    virtual ~HttpRequestHandler() = default;
    virtual void Handle(HttpExchange& exchange) = 0;
};

}  // namespace Vixora::RefCore
