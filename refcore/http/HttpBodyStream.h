// A request body as a runtime stream: what an upload hands to the file service.
#pragma once

#include <cstdint>

#include "refcore/http/HttpExchange.h"
#include "runtime/Stream.h"

namespace Vixora::RefCore {

// Read-only and not seekable. Each Read pulls the next bytes from the connection on the calling
// thread (the session's worker, inside the file service's upload call). A body that breaks off
// (short, too slow, the client gone) makes Read throw IOException, so the service abandons the
// upload and keeps the old file. The exchange must outlive every Read; after the call that was
// handed the stream returns, the handler closes it.
class HttpBodyStream final : public vxrt::Stream {
public:
    explicit HttpBodyStream(HttpExchange& exchange) : m_exchange(&exchange) {}

    bool get_CanRead() override { return m_exchange != nullptr; }
    bool get_CanWrite() override { return false; }
    bool get_CanSeek() override { return false; }
    std::int64_t get_Length() override;
    std::int64_t get_Position() override { return m_position; }
    void set_Position(std::int64_t value) override;
    std::int32_t Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                      std::int32_t count) override;
    void Write(vxrt::Array<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, vxrt::SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    void Flush() override {}
    void Close() override { m_exchange = nullptr; }
    // Whether a read failed because the body broke off, and how (the answer it calls for).
    bool Broken() const { return m_broken; }
    const HttpFailure& Failure() const { return m_failure; }

private:
    HttpExchange* m_exchange;  // null once closed
    std::int64_t m_position = 0;
    bool m_broken = false;
    HttpFailure m_failure{boost::beast::http::status::bad_request, ""};
};

}  // namespace Vixora::RefCore
