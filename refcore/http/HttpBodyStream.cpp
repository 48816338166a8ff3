// Reading a request body through the runtime's stream interface.
#include "refcore/http/HttpBodyStream.h"

#include "runtime/Exception.h"

namespace Vixora::RefCore {

// Asking for the length throws NotSupportedException, because the body is read off the connection
// as it arrives and its total is not known here.
std::int64_t HttpBodyStream::get_Length() {
    throw vxrt::NotSupportedException(vxrt::String(u"A request body has no length to ask."));
}

void HttpBodyStream::set_Position(std::int64_t) {
    throw vxrt::NotSupportedException(vxrt::String(u"A request body cannot seek."));
}

std::int32_t HttpBodyStream::Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                                  std::int32_t count) {
    if (m_exchange == nullptr) {
        throw vxrt::ObjectDisposedException(vxrt::String(u"The request body is closed."));
    }
    // Compared as offset > Length - count instead of offset + count > Length, so the sum is never
    // formed; for example, offset 10 and count 5 on a 12-byte buffer gives 10 > 7 and throws.
    if (offset < 0 || count < 0 || offset > buffer.Length() - count) {
        throw vxrt::ArgumentException(vxrt::String(u"The range lies outside the buffer."));
    }
    // A zero-byte request returns at once and does not touch the connection.
    if (count == 0) {
        return 0;
    }
    try {
        const auto n =
            m_exchange->ReadBodySome(buffer.AddressOf(offset), static_cast<std::size_t>(count));
        // The position counts the bytes delivered so far, which is what get_Position reports.
        m_position += static_cast<std::int64_t>(n);
        return static_cast<std::int32_t>(n);
    } catch (const HttpFailure& failure) {
        // The failure is kept so that the handler can read Broken and Failure after the upload
        // call returns and choose its answer; the IOException carries only the reason text.
        m_broken = true;
        m_failure = failure;
        throw vxrt::IOException(vxrt::String::FromUtf8(failure.reason));
    }
}

void HttpBodyStream::Write(vxrt::Array<std::uint8_t>, std::int32_t, std::int32_t) {
    throw vxrt::NotSupportedException(vxrt::String(u"A request body is read-only."));
}

std::int64_t HttpBodyStream::Seek(std::int64_t, vxrt::SeekOrigin) {
    throw vxrt::NotSupportedException(vxrt::String(u"A request body cannot seek."));
}

void HttpBodyStream::SetLength(std::int64_t) {
    throw vxrt::NotSupportedException(vxrt::String(u"A request body is read-only."));
}

}  // namespace Vixora::RefCore
