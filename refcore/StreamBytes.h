// Reading a whole byte stream, as a transfer over the network does.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/Stream.h"

namespace Vixora::RefCore {

class StreamBytes {
public:
    // Reads `stream` to its end in chunks, calling `betweenChunks` before each read (it may
    // throw to stop the transfer), and closes the stream once on every path.
    static std::vector<std::uint8_t> ReadAllAndClose(
        const vxrt::Ref<vxrt::Stream>& stream, const std::function<void()>& betweenChunks = {});
};

}  // namespace Vixora::RefCore
