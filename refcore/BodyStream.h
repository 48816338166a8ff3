// The receiving end of a DAV body: a read-only core stream that pulls the body as it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "refcore/IDAVBody.h"
#include "runtime/Stream.h"

namespace Vixora::RefCore {

// What a file service receives as an upload and what a client returns as a download. Reads copy
// the body's bytes straight into the caller's array; nothing is buffered here. Not seekable and
// of unknown length (NotSupportedException); Position counts the bytes read. A failure of the
// sending side arrives from Read as its VXCoreException.
//
// Ownership: the stream owns the body and ends it once: Close (repeatable) or the destruction
// closes the body and drops it. Locking: m_Mutex serialises the members, so that a body sees
// one call at a time.
class BodyStream final : public vxrt::Stream {
public:
    explicit BodyStream(std::shared_ptr<IDAVBody> body);
    ~BodyStream() override;

    bool get_CanRead() override;
    bool get_CanWrite() override;
    bool get_CanSeek() override;
    std::int64_t get_Length() override;
    std::int64_t get_Position() override;
    void set_Position(std::int64_t value) override;
    std::int32_t Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                      std::int32_t count) override;
    void Write(vxrt::Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, vxrt::SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    void Flush() override;
    void Close() override;

private:
    std::mutex m_Mutex;                // guards every field below
    std::shared_ptr<IDAVBody> m_body;  // null once closed
    std::int64_t m_position = 0;
};

}  // namespace Vixora::RefCore
