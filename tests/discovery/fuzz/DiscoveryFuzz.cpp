// Fuzzes the discovery datagram decoder: it must never crash or read out of bounds, and the
// format is canonical, so a datagram that decodes encodes back to exactly its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "refcore/discovery/DiscoveryCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Vixora::RefCore::DiscoveryCodec;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto message = DiscoveryCodec::Decode(bytes);
    if (message && DiscoveryCodec::Encode(*message) != bytes) {
        std::abort();
    }
    return 0;
}
