// The bounds an HTTP server keeps: sizes of what it buffers, time it waits, connections it takes.
#pragma once

#include <chrono>
#include <cstddef>

namespace Vixora::RefCore {

// Every read and write of a connection has a deadline; what a request may make the server buffer
// is bounded. Bodies of uploads and downloads stream in chunks of `chunkBytes` and are not
// bounded in size.
struct HttpLimits {
    std::size_t headerBytes = 16 * 1024;     // request line and headers together (431 beyond)
    std::size_t xmlBodyBytes = 1024 * 1024;  // PROPFIND, PROPPATCH and LOCK bodies (413 beyond)
    std::size_t chunkBytes = 64 * 1024;      // one step of a streamed body, each way
    std::size_t drainBytes = 1024 * 1024;    // unread body skipped to keep a connection alive
    std::chrono::milliseconds headerTimeout{30'000};  // first byte to end of headers
    std::chrono::milliseconds ioTimeout{30'000};      // each body read or response write
    std::size_t maxConnections = 256;                 // more are answered 503 and closed
};

}  // namespace Vixora::RefCore
