// A DAV body read as a core stream.
#include "refcore/BodyStream.h"

#include "runtime/Exception.h"
#include "runtime/Throw.h"

namespace Vixora::RefCore {
namespace {

// Every operation that needs a length, a position or writing ends here, because the body can only
// be read forward once.
[[noreturn]] void NotSupported() {
    throw vxrt::NotSupportedException(vxrt::String(u"A transfer is read once, from its start."));
}

}  // namespace

BodyStream::BodyStream(std::shared_ptr<IDAVBody> body) : m_body(std::move(body)) {}

// The destructor closes the body in the same way as an explicit Close, so dropping the stream
// without closing it still ends the body.
BodyStream::~BodyStream() {
    Close();
}

// This turns false once Close has dropped the body, even though the type itself can read.
bool BodyStream::get_CanRead() {
    std::lock_guard lock(m_Mutex);
    return m_body != nullptr;
}

bool BodyStream::get_CanWrite() {
    return false;
}

bool BodyStream::get_CanSeek() {
    return false;
}

std::int64_t BodyStream::get_Length() {
    NotSupported();
}

std::int64_t BodyStream::get_Position() {
    std::lock_guard lock(m_Mutex);
    return m_position;
}

void BodyStream::set_Position(std::int64_t) {
    NotSupported();
}

// Position is the sum of the bytes that earlier Reads returned.
std::int32_t BodyStream::Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                              std::int32_t count) {
    if (buffer.IsNull()) {
        vxrt::ThrowNullReference();
    }
    // The check compares offset with Length minus count instead of offset plus count, so the sum
    // cannot overflow. For example, with a length of 10, an offset of 8 and a count of 3, 8 is
    // greater than 7, so the call throws.
    if (offset < 0 || count < 0 || offset > buffer.Length() - count) {
        throw vxrt::ArgumentException(vxrt::String(u"Offset and count lie outside the buffer."));
    }
    std::lock_guard lock(m_Mutex);
    if (!m_body) {
        throw vxrt::ObjectDisposedException(vxrt::String(u"The transfer is closed."));
    }
    // Fill the request from as many chunks as it takes, or up to the end of the body.
    std::int32_t total = 0;
    // A body may return fewer bytes than asked for. The loop keeps asking until the request is
    // full or a call returns 0 or less, so a short total means the body has ended.
    while (total < count) {
        const std::int32_t n = m_body->Read(buffer.AddressOf(offset + total), count - total);
        if (n <= 0) {
            break;
        }
        total += n;
    }
    m_position += total;
    return total;
}

void BodyStream::Write(vxrt::Array<std::uint8_t>, std::int32_t, std::int32_t) {
    NotSupported();
}

std::int64_t BodyStream::Seek(std::int64_t, vxrt::SeekOrigin) {
    NotSupported();
}

void BodyStream::SetLength(std::int64_t) {
    NotSupported();
}

void BodyStream::Flush() {}

// The body is taken out under the lock but closed after the lock is released. A second Close finds
// null and does nothing, and a Read that is running finishes before Close can take the body.
void BodyStream::Close() {
    std::shared_ptr<IDAVBody> body;
    {
        std::lock_guard lock(m_Mutex);
        body = std::move(m_body);
        m_body = nullptr;
    }
    if (body) {
        body->Close();
    }
}

}  // namespace Vixora::RefCore
