// The sending end of a DAV body: a core stream read chunk by chunk as the receiver pulls.
#pragma once

#include <functional>

#include "refcore/IDAVBody.h"
#include "runtime/Array.h"
#include "runtime/Stream.h"

namespace Vixora::RefCore {

// Reads its source stream in chunks of at most kMaxChunk bytes into a buffer of its own and
// copies each chunk into the receiver's memory, as a sender's buffer is copied onto a wire.
// `betweenChunks` runs before each read of the source and may throw to stop the transfer (a
// client's cancellation check). A failure of the source or of `betweenChunks` ends the transfer
// and reaches the receiver as a VXCoreException with the code and message copied (code 0 for a
// failure that is not the core's).
//
// Ownership: the body owns the handle on its source and closes the source exactly once: at its
// end, at the first failure, at Close, or at destruction, whichever comes first; the handle is
// dropped then, so a closed body holds nothing of the sender.
class StreamBody final : public IDAVBody {
public:
    explicit StreamBody(vxrt::Ref<vxrt::Stream> source, std::function<void()> betweenChunks = {});
    ~StreamBody() override;
    StreamBody(const StreamBody&) = delete;
    StreamBody& operator=(const StreamBody&) = delete;

    std::int32_t Read(std::uint8_t* into, std::int32_t capacity) override;
    void Close() override;

private:
    vxrt::Ref<vxrt::Stream> m_source;  // null once closed
    std::function<void()> m_betweenChunks;
    vxrt::Array<std::uint8_t> m_buffer;  // the chunk being sent; made at the first read
};

}  // namespace Vixora::RefCore
