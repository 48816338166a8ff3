// The runtime's abstract byte stream, the type that core streams and stream adapters derive from.
#pragma once

#include <cstdint>

#include "runtime/Array.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "runtime/RuntimeApi.h"

namespace vxrt {

enum class SeekOrigin : std::int32_t { Begin = 0, Current = 1, End = 2 };

// The state of an asynchronous operation; no stream of this system completes one.
class VXRT_API IAsyncResult {
public:
    virtual ~IAsyncResult();
};

// A byte stream. Read and Write address a byte array from `offset` on. Close and Dispose may be
// repeated; Dispose closes. The asynchronous members may only throw NotSupportedException.
class VXRT_API Stream : public IDisposable {
public:
    ~Stream() override;

    virtual bool get_CanRead() = 0;
    virtual bool get_CanWrite() = 0;
    virtual bool get_CanSeek() = 0;
    virtual std::int64_t get_Length() = 0;
    virtual std::int64_t get_Position() = 0;
    virtual void set_Position(std::int64_t value) = 0;

    virtual std::int32_t Read(Array<std::uint8_t> buffer, std::int32_t offset,
                              std::int32_t count) = 0;
    // The next byte 0..255, or -1 at the end of the stream.
    virtual std::int32_t ReadByte();
    virtual void Write(Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) = 0;
    virtual void WriteByte(std::uint8_t value);
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual void SetLength(std::int64_t value) = 0;
    virtual void Flush() = 0;
    virtual void Close();

    virtual Ref<IAsyncResult> BeginRead(Array<std::uint8_t> buffer, std::int32_t offset,
                                        std::int32_t count);
    virtual std::int32_t EndRead(Ref<IAsyncResult> result);
    virtual Ref<IAsyncResult> BeginWrite(Array<std::uint8_t> buffer, std::int32_t offset,
                                         std::int32_t count);
    virtual void EndWrite(Ref<IAsyncResult> result);

    // Closes the stream.
    void Dispose() override;
};

}  // namespace vxrt
