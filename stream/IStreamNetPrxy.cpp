// IStreamNetPrxy: a native COM IStream presented to the core as a core stream.
#include "stream/IStreamNetPrxy.h"

#include <algorithm>
#include <utility>

#include "foundation/ThrowOnFailure.h"
#include "runtime/Exception.h"
#include "runtime/String.h"
#include "stream/SeekOriginMap.h"

namespace Vixora {

using Foundation::ThrowIfNotImplemented;
using Foundation::ThrowOnFailure;

namespace {

LARGE_INTEGER Move(std::int64_t offset) {
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    return move;
}

// The caller's array memory from element `offset` on, for `count` bytes. The element at
// `offset` must exist (also when `count` is 0), else IndexOutOfRangeException; a count that runs
// past the array's end is refused with ArgumentException, so the COM stream can never write or
// read outside the array.
std::uint8_t* Window(const vxrt::Array<std::uint8_t>& buffer, std::int32_t offset,
                     std::int32_t count) {
    std::uint8_t* start = buffer.AddressOf(offset);
    if (count < 0 || count > buffer.Length() - offset) {
        throw vxrt::ArgumentException(vxrt::String(u"The count runs past the end of the buffer."));
    }
    return start;
}

// Writes the `count` bytes at `source`, as the core's write promises: every byte, or a failure.
// A COM stream that takes fewer bytes than offered and says so is offered the rest again; one
// that succeeds without taking any byte has failed (IOException) rather than dropping them. The
// count starts at what is offered, so a stream that never reports one is taken at its word and
// called once; a count above what was offered reads as everything.
void WriteAll(IStream* stream, const std::uint8_t* source, ULONG count) {
    ULONG remaining = count;
    do {
        ULONG written = remaining;
        ThrowOnFailure(stream->Write(source, remaining, &written));
        if (written == 0 && remaining > 0) {
            throw vxrt::IOException();
        }
        written = std::min(written, remaining);
        source += written;
        remaining -= written;
    } while (remaining > 0);
}

}  // namespace

IStreamNetPrxy::IStreamNetPrxy(IStream* stream) : m_stream(stream) {}

// No release here: only Close and Dispose give the COM reference back.
IStreamNetPrxy::~IStreamNetPrxy() = default;

IStream* IStreamNetPrxy::OpenStream() const {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        throw vxrt::NullReferenceException();
    }
    return stream;
}

bool IStreamNetPrxy::get_CanRead() {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        return false;
    }
    std::uint8_t scratch = 0;
    ULONG read = 0;
    return stream->Read(&scratch, 0, &read) != E_NOTIMPL;
}

bool IStreamNetPrxy::get_CanWrite() {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        return false;
    }
    const std::uint8_t scratch = 0;
    ULONG written = 0;
    return stream->Write(&scratch, 0, &written) != E_NOTIMPL;
}

bool IStreamNetPrxy::get_CanSeek() {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        return false;
    }
    return stream->Seek(Move(0), STREAM_SEEK_CUR, nullptr) != E_NOTIMPL;
}

std::int64_t IStreamNetPrxy::get_Length() {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        return -1;
    }
    // Only the first seek is looked at, and only for E_NOTIMPL. When it fails otherwise the
    // position is unknown: nothing is moved and the length is unknown (-1).
    ULARGE_INTEGER current{};
    const HRESULT hr = stream->Seek(Move(0), STREAM_SEEK_CUR, &current);
    ThrowIfNotImplemented(hr);
    if (FAILED(hr)) {
        return -1;
    }
    ULARGE_INTEGER end{};
    const bool endKnown = SUCCEEDED(stream->Seek(Move(0), STREAM_SEEK_END, &end));
    // Put the position back; a failure here cannot be repaired and is not looked at.
    stream->Seek(Move(static_cast<std::int64_t>(current.QuadPart)), STREAM_SEEK_SET, nullptr);
    return endKnown ? static_cast<std::int64_t>(end.QuadPart) : -1;
}

std::int64_t IStreamNetPrxy::get_Position() {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        return -1;
    }
    ULARGE_INTEGER position{};
    const HRESULT hr = stream->Seek(Move(0), STREAM_SEEK_CUR, &position);
    ThrowIfNotImplemented(hr);
    // Another failure leaves the position unknown.
    return SUCCEEDED(hr) ? static_cast<std::int64_t>(position.QuadPart) : -1;
}

void IStreamNetPrxy::set_Position(std::int64_t value) {
    IStream* stream = m_stream.load();
    if (stream == nullptr) {
        return;
    }
    // Only "not supported" is reported; other failures are ignored.
    ThrowIfNotImplemented(stream->Seek(Move(value), STREAM_SEEK_SET, nullptr));
}

std::int32_t IStreamNetPrxy::Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                                  std::int32_t count) {
    IStream* stream = OpenStream();
    std::uint8_t* target = Window(buffer, offset, count);
    ULONG read = 0;
    ThrowOnFailure(stream->Read(target, static_cast<ULONG>(count), &read));
    // A stream that claims more than was asked has broken its contract.
    if (read > static_cast<ULONG>(count)) {
        throw vxrt::IOException();
    }
    return static_cast<std::int32_t>(read);
}

std::int32_t IStreamNetPrxy::ReadByte() {
    IStream* stream = OpenStream();
    std::uint8_t value = 0;
    ULONG read = 0;
    ThrowOnFailure(stream->Read(&value, 1, &read));
    return read == 0 ? -1 : value;
}

void IStreamNetPrxy::Write(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                           std::int32_t count) {
    IStream* stream = OpenStream();
    const std::uint8_t* source = Window(buffer, offset, count);
    WriteAll(stream, source, static_cast<ULONG>(count));
}

void IStreamNetPrxy::WriteByte(std::uint8_t value) {
    IStream* stream = OpenStream();
    WriteAll(stream, &value, 1);
}

std::int64_t IStreamNetPrxy::Seek(std::int64_t offset, vxrt::SeekOrigin origin) {
    IStream* stream = OpenStream();
    DWORD comOrigin = STREAM_SEEK_SET;
    if (!SeekOriginMap::ToCom(origin, comOrigin)) {
        throw vxrt::ArgumentException(vxrt::String(u"Unknown seek origin."));
    }
    ULARGE_INTEGER position{};
    ThrowOnFailure(stream->Seek(Move(offset), comOrigin, &position));
    return static_cast<std::int64_t>(position.QuadPart);
}

void IStreamNetPrxy::SetLength(std::int64_t value) {
    IStream* stream = OpenStream();
    // Read as unsigned, a negative length would ask the COM stream for an enormous size.
    if (value < 0) {
        throw vxrt::ArgumentException(vxrt::String(u"A stream length must not be negative."));
    }
    ULARGE_INTEGER size{};
    size.QuadPart = static_cast<ULONGLONG>(value);
    ThrowOnFailure(stream->SetSize(size));
}

// Writes go straight to the COM stream; there is nothing to flush.
void IStreamNetPrxy::Flush() {}

void IStreamNetPrxy::Close() {
    if (IStream* stream = m_stream.exchange(nullptr)) {
        stream->Release();
    }
}

}  // namespace Vixora
