// Sending a core stream's bytes over the seam chunk by chunk.
#include "refcore/StreamBody.h"

#include <algorithm>
#include <cstring>

#include "core/VXCoreException.h"
#include "refcore/DAVRequestHandler.h"

namespace Vixora::RefCore {

StreamBody::StreamBody(vxrt::Ref<vxrt::Stream> source, std::function<void()> betweenChunks)
    : m_source(std::move(source)), m_betweenChunks(std::move(betweenChunks)) {}

StreamBody::~StreamBody() {
    Close();
}

void StreamBody::Close() {
    if (m_source.IsNull()) {
        return;
    }
    const vxrt::Ref<vxrt::Stream> source = m_source;
    m_source.Reset();
    try {
        source->Close();
    } catch (...) {
        // A source that fails to close has nothing more to give.
    }
}

std::int32_t StreamBody::Read(std::uint8_t* into, std::int32_t capacity) {
    if (m_source.IsNull() || capacity <= 0) {
        return 0;
    }
    std::int32_t n = 0;
    try {
        if (m_betweenChunks) {
            m_betweenChunks();
        }
        const std::int32_t chunk = std::min(capacity, kMaxChunk);
        if (m_buffer.IsNull()) {
            m_buffer = vxrt::Array<std::uint8_t>::NewUninitialized(kMaxChunk);
        }
        n = m_source->Read(m_buffer, 0, chunk);
        if (n > chunk) {
            n = 0;  // a source that claims more than it was asked for is not believed
        }
    } catch (...) {
        // Only a copy of the failure crosses, as over a wire.
        const DAVResponse failure = DAVRequestHandler::FailureOfCurrentException();
        Close();
        throw Core::VXCoreException(failure.code, vxrt::String(failure.message));
    }
    if (n <= 0) {
        Close();
        return 0;
    }
    std::memcpy(into, m_buffer.AddressOf(0), static_cast<std::size_t>(n));
    return n;
}

}  // namespace Vixora::RefCore
