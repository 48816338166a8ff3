// A growable in-memory stream: the runtime's general-purpose concrete stream.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/RuntimeApi.h"
#include "runtime/Stream.h"

namespace vxrt {

// Readable, writable and seekable bytes in memory. After Close the Can... members answer false
// and every other member throws ObjectDisposedException. One internal lock makes concurrent
// calls safe.
class VXRT_API MemoryStream : public Stream {
public:
    MemoryStream();
    explicit MemoryStream(std::vector<std::uint8_t> initial);
    ~MemoryStream() override;

    bool get_CanRead() override;
    bool get_CanWrite() override;
    bool get_CanSeek() override;
    std::int64_t get_Length() override;
    std::int64_t get_Position() override;
    void set_Position(std::int64_t value) override;
    std::int32_t Read(Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
    void Write(Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    void Flush() override;
    void Close() override;

    // A copy of the whole content, whatever the position.
    std::vector<std::uint8_t> ToVector();
    bool IsClosed();

private:
    void ThrowIfClosed() const;
    static void CheckRange(const Array<std::uint8_t>& buffer, std::int32_t offset,
                           std::int32_t count);

    std::mutex m_Mutex;  // guards every field below
    std::vector<std::uint8_t> m_data;
    std::int64_t m_position = 0;
    bool m_closed = false;
};

}  // namespace vxrt
