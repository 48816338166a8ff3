// The bounds an HTTP server keeps: sizes of what it buffers, time it waits, connections it takes.
#pragma once

#include <chrono>
#include <cstddef>

namespace Vixora::RefCore {

// Every read and write of a connection has a deadline; what a request may make the server buffer
// is bounded. Request bodies stream in chunks of `chunkBytes`, response bodies of GET in chunks
// of `downloadChunkBytes` (a whole buffer per hand-over to the I/O thread, never more than the
// file); neither is bounded in size, but a request body must keep coming at `minBodyRate` on
// average.
struct HttpLimits {
    std::size_t headerBytes = 16 * 1024;     // request line and headers together (431 beyond)
    std::size_t xmlBodyBytes = 1024 * 1024;  // PROPFIND, PROPPATCH and LOCK bodies (413 beyond)
    std::size_t xmlDepth = 64;               // element nesting of those bodies (400 beyond)
    std::size_t chunkBytes = 64 * 1024;      // one step of a streamed request body
    std::size_t downloadChunkBytes = 1024 * 1024;  // one step of a GET's response body
    std::size_t drainBytes = 1024 * 1024;          // unread body skipped to keep a connection alive
    std::chrono::milliseconds headerTimeout{30'000};  // first byte to end of headers
    std::chrono::milliseconds ioTimeout{30'000};      // each body read or response write
    // A request body may take ioTimeout plus one second per minBodyRate bytes in all (408
    // beyond): a client that trickles a byte at a time is cut off however often it sends.
    std::size_t minBodyRate = 1024;    // bytes per second
    std::size_t maxConnections = 256;  // more are answered 503 and closed
};

}  // namespace Vixora::RefCore
