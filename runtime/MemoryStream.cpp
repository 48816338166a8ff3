// The in-memory stream.
#include "runtime/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "runtime/Exception.h"

namespace vxrt {

namespace {
// Memory streams stay within what one byte array can address.
constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();
}  // namespace

MemoryStream::MemoryStream() = default;
MemoryStream::MemoryStream(std::vector<std::uint8_t> initial) : m_data(std::move(initial)) {}
MemoryStream::~MemoryStream() = default;

// Callers hold m_Mutex; Close, IsClosed, ToVector and the Can... getters skip this check.
void MemoryStream::ThrowIfClosed() const {
    if (m_closed) {
        throw ObjectDisposedException();
    }
}

void MemoryStream::CheckRange(const Array<std::uint8_t>& buffer, std::int32_t offset,
                              std::int32_t count) {
    // A null buffer throws before its Length is read.
    if (buffer.IsNull()) {
        ThrowNullReference();
    }
    // Comparing against Length minus count avoids the overflow that offset plus count could reach:
    // with Length 10, offset 8 and count 3, 8 > 7 throws, while offset 10 with count 0 passes.
    if (offset < 0 || count < 0 || offset > buffer.Length() - count) {
        throw ArgumentException(String(u"Offset and count lie outside the buffer."));
    }
}

// Only the closed flag decides, so CanWrite and CanSeek return the same answer.
bool MemoryStream::get_CanRead() {
    std::lock_guard lock(m_Mutex);
    return !m_closed;
}
bool MemoryStream::get_CanWrite() {
    return get_CanRead();
}
bool MemoryStream::get_CanSeek() {
    return get_CanRead();
}

std::int64_t MemoryStream::get_Length() {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    return static_cast<std::int64_t>(m_data.size());
}

std::int64_t MemoryStream::get_Position() {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    return m_position;
}

void MemoryStream::set_Position(std::int64_t value) {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    // A position past the data's end is allowed: Read then returns 0, and Write fills the gap with
    // zero bytes.
    if (value < 0 || value > kMaxLength) {
        throw ArgumentException(String(u"The position lies outside the stream's range."));
    }
    m_position = value;
}

std::int32_t MemoryStream::Read(Array<std::uint8_t> buffer, std::int32_t offset,
                                std::int32_t count) {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    CheckRange(buffer, offset, count);
    const auto size = static_cast<std::int64_t>(m_data.size());
    // available is clamped at 0 for a position past the end; with 10 bytes, position 7 and count
    // 5, n is 3 and the position becomes 10.
    const std::int64_t available = std::max<std::int64_t>(0, size - m_position);
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(available, count));
    if (n > 0) {
        std::memcpy(buffer.AddressOf(offset), m_data.data() + m_position,
                    static_cast<std::size_t>(n));
        m_position += n;
    }
    return n;
}

void MemoryStream::Write(Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    CheckRange(buffer, offset, count);
    // A zero count returns before any growth, even from a position past the end.
    if (count == 0) {
        return;
    }
    // m_position never exceeds kMaxLength, so this int64 sum cannot overflow; writing 4 bytes at
    // position 12 of 10 bytes grows the data to 16, with bytes 10 and 11 zero.
    const std::int64_t end = m_position + count;
    if (end > kMaxLength) {
        throw IOException(String(u"A memory stream cannot grow beyond 2 GiB."));
    }
    if (static_cast<std::size_t>(end) > m_data.size()) {
        m_data.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(m_data.data() + m_position, buffer.AddressOf(offset),
                static_cast<std::size_t>(count));
    m_position = end;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    std::int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Begin:
            base = 0;
            break;
        case SeekOrigin::Current:
            base = m_position;
            break;
        case SeekOrigin::End:
            base = static_cast<std::int64_t>(m_data.size());
            break;
        default:
            // Reached by values cast into the enum outside its three members.
            throw ArgumentException(String(u"Unknown seek origin."));
    }
    // The positive case is tested as kMaxLength minus base so that no sum can overflow; with 10
    // bytes, End with offset -11 throws, while End with -3 gives 7.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > kMaxLength - base)) {
        throw IOException(String(u"A seek moved outside the stream's range."));
    }
    m_position = base + offset;
    return m_position;
}

void MemoryStream::SetLength(std::int64_t value) {
    std::lock_guard lock(m_Mutex);
    ThrowIfClosed();
    if (value < 0 || value > kMaxLength) {
        throw ArgumentException(String(u"The length lies outside the stream's range."));
    }
    m_data.resize(static_cast<std::size_t>(value));
    // Shrinking pulls a position past the new end back to it; growing zero-fills and keeps the
    // position.
    m_position = std::min(m_position, value);
}

void MemoryStream::Flush() {
    std::lock_guard lock(m_Mutex);
    // Nothing is buffered, so Flush only reports a closed stream.
    ThrowIfClosed();
}

void MemoryStream::Close() {
    std::lock_guard lock(m_Mutex);
    // Repeating Close is harmless, and the data is kept, so ToVector still returns it afterwards.
    m_closed = true;
}

std::vector<std::uint8_t> MemoryStream::ToVector() {
    std::lock_guard lock(m_Mutex);
    return m_data;
}

bool MemoryStream::IsClosed() {
    std::lock_guard lock(m_Mutex);
    return m_closed;
}

}  // namespace vxrt
