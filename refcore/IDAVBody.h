// A DAV body (an upload's or a download's bytes) crossing the network seam in bounded chunks.
#pragma once

#include <cstdint>

namespace Vixora::RefCore {

// The receiving side pulls the body piece by piece, as it would read a socket: each Read copies
// at most `capacity` bytes (never more than kMaxChunk) of the sender's bytes into the receiver's
// memory. Neither side holds the whole body, and only bytes and copied failures come out, never
// an object of the sending device. A network between processes implements the same two members
// over its connection.
//
// Failures: Read throws VXCoreException with the sending side's code and message (copies); after
// a failure, the end or Close, Read gives 0.
// Ownership: the receiver owns the body. Close, or the body's destruction, ends the transfer: the
// sending side then closes its source exactly once, whether or not it was read to its end.
// Threads: one call at a time.
class IDAVBody {
public:
    static constexpr std::int32_t kMaxChunk = 1024 * 1024;

    virtual ~IDAVBody() = default;
    // The number of bytes copied into `into` (1..capacity), or 0 at the end of the body.
    virtual std::int32_t Read(std::uint8_t* into, std::int32_t capacity) = 0;
    virtual void Close() = 0;
};

}  // namespace Vixora::RefCore
