// Default members of the abstract stream: byte-wise access, closing, and the unsupported
// asynchronous members.
#include "runtime/Stream.h"

#include "runtime/Exception.h"

namespace vxrt {

IAsyncResult::~IAsyncResult() = default;

Stream::~Stream() = default;

// Reads through the derived Read; 0 bytes read means the end, and the unsigned byte gives 0..255.
std::int32_t Stream::ReadByte() {
    auto one = Array<std::uint8_t>::New(1);
    return Read(one, 0, 1) == 0 ? -1 : one[0];
}

void Stream::WriteByte(std::uint8_t value) {
    // Allocates a one-element array on each call.
    Write(Array<std::uint8_t>{value}, 0, 1);
}

void Stream::Close() {}

Ref<IAsyncResult> Stream::BeginRead(Array<std::uint8_t>, std::int32_t, std::int32_t) {
    throw NotSupportedException();
}
std::int32_t Stream::EndRead(Ref<IAsyncResult>) {
    throw NotSupportedException();
}
Ref<IAsyncResult> Stream::BeginWrite(Array<std::uint8_t>, std::int32_t, std::int32_t) {
    throw NotSupportedException();
}
void Stream::EndWrite(Ref<IAsyncResult>) {
    throw NotSupportedException();
}

void Stream::Dispose() {
    // Close is virtual, so disposal runs a derived stream's Close.
    Close();
}

}  // namespace vxrt
