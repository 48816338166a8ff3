// The bounds an HTTP server keeps: sizes of what it buffers, time it waits, connections it takes.
#pragma once

#include <chrono>
#include <cstddef>

namespace Vixora::RefCore {

// Every read and write of a connection has a deadline; what a request may make the server buffer
// is bounded. Bodies of uploads and downloads stream in chunks of `chunkBytes` and are not
// bounded in size, but must keep coming at `minBodyRate` on average.
struct HttpLimits {
    std::size_t headerBytes = 16 * 1024;     // request line and headers together (431 beyond)
    std::size_t xmlBodyBytes = 1024 * 1024;  // PROPFIND, PROPPATCH and LOCK bodies (413 beyond)
    std::size_t xmlDepth = 64;               // element nesting of those bodies (400 beyond)
    std::size_t chunkBytes = 64 * 1024;      // one step of a streamed body, each way
    std::size_t drainBytes = 1024 * 1024;    // unread body skipped to keep a connection alive
    std::chrono::milliseconds headerTimeout{30'000};  // first byte to end of headers
    std::chrono::milliseconds ioTimeout{30'000};      // each body read or response write
    // A request body may take ioTimeout plus one second per minBodyRate bytes in all (408
    // beyond): a client that trickles a byte at a time is cut off however often it sends.
    std::size_t minBodyRate = 1024;    // bytes per second
    std::size_t maxConnections = 256;  // more are answered 503 and closed
};

}  // namespace Vixora::RefCore
