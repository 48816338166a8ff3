// A download's body read straight off its HTTP connection as the receiver pulls it.
#pragma once

#include <memory>
#include <string>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "refcore/IDAVBody.h"
#include "refcore/http/HttpClientConnection.h"

namespace Vixora::RefCore {

// Owns the connection whose response header has been read; each Read reads the next bytes of the
// response body into the receiver's memory (nothing is buffered beyond the connection's own
// buffer). A body of known length (Content-Length, not chunked) goes through the parser only
// while the connection's buffer holds bytes read with the header; from then on each Read takes
// the body straight from the socket into the receiver's memory, one copy fewer. `skip` bytes are
// dropped first and at most `limit` bytes (< 0: all) are given, for a server that answered a range
// request with the whole file. A connection that breaks off, stops sending or ends short throws
// VXCoreException IOError or Timeout; Close ends the connection. One call at a time (IDAVBody's
// rule).
class HttpDownloadBody final : public IDAVBody {
public:
    using Parser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;
    HttpDownloadBody(std::unique_ptr<HttpClientConnection> connection,
                     std::unique_ptr<Parser> parser, std::int64_t skip, std::int64_t limit,
                     std::string what);
    ~HttpDownloadBody() override;

    std::int32_t Read(std::uint8_t* into, std::int32_t capacity) override;
    void Close() override;

private:
    // Reads up to `capacity` bytes of the body; 0 at its end.
    std::size_t ReadSome(std::uint8_t* into, std::size_t capacity);
    // Reads up to `capacity` bytes of the body straight off the socket (m_direct >= 0).
    std::size_t ReadDirect(std::uint8_t* into, std::size_t capacity);
    [[noreturn]] void Broken(boost::system::error_code ec);

    std::unique_ptr<HttpClientConnection> m_connection;  // null once closed
    std::unique_ptr<Parser> m_parser;
    std::int64_t m_skip;
    std::int64_t m_limit;
    // Bytes of the body still to come off the socket once the parser is bypassed; -1 while the
    // parser reads the body.
    std::int64_t m_direct = -1;
    const std::string m_what;  // "GET http://..." for messages
};

}  // namespace Vixora::RefCore
