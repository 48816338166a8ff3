// Whole-stream reads.
#include "refcore/StreamBytes.h"

namespace Vixora::RefCore {

// The CloseOnce guard's destructor closes the stream on every exit from this function, including a
// throw from betweenChunks or Read. It holds a reference to the caller's Ref, which outlives the
// call.
std::vector<std::uint8_t> StreamBytes::ReadAllAndClose(const vxrt::Ref<vxrt::Stream>& stream,
                                                       const std::function<void()>& betweenChunks) {
    struct CloseOnce {
        const vxrt::Ref<vxrt::Stream>& s;
        ~CloseOnce() {
            try {
                s->Close();
            } catch (...) {
                // A stream that fails to close has nothing more to give.
            }
        }
    } close{stream};
    constexpr std::int32_t kChunk = 64 * 1024;
    auto buffer = vxrt::Array<std::uint8_t>::New(kChunk);
    std::vector<std::uint8_t> bytes;
    while (true) {
        if (betweenChunks) {
            betweenChunks();
        }
        const std::int32_t n = stream->Read(buffer, 0, kChunk);
        // A read of zero or fewer bytes ends the loop. The collected bytes are returned, and
        // CloseOnce then closes the stream.
        if (n <= 0) {
            return bytes;
        }
        const auto* first = buffer.AddressOf(0);
        bytes.insert(bytes.end(), first, first + n);
    }
}

}  // namespace Vixora::RefCore
