// Helpers of the large-transfer memory tests: the peak resident size, and a stream that makes a
// pattern of any size as it is read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/ComStreamBase.h"

namespace Vixora::Testing {

// The peak resident size of this process so far, in bytes (VmHWM), after resetting it to the
// current size where the kernel allows.
inline std::uint64_t PeakResident(bool reset = false) {
    if (reset) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// `size` bytes of a pattern that depends on the offset (one value per 4 KiB page, so that it is
// made by memset), made as they are read.
class PatternStream final : public Platform::ComStreamBase {
public:
    explicit PatternStream(std::uint64_t size) : ComStreamBase(1), m_size(size) {}
    static std::uint8_t At(std::uint64_t offset) {
        return static_cast<std::uint8_t>((offset >> 12) * 7 + (offset >> 20) + 1);
    }
    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        const auto n = static_cast<ULONG>(std::min<std::uint64_t>(cb, m_size - m_position));
        auto* out = static_cast<std::uint8_t*>(pv);
        for (ULONG i = 0; i < n;) {
            const std::uint64_t at = m_position + i;
            const auto run = static_cast<ULONG>(std::min<std::uint64_t>(n - i, 4096 - at % 4096));
            std::memset(out + i, At(at), run);
            i += run;
        }
        m_position += n;
        ++reads;
        *pcbRead = n;
        return S_OK;
    }
    HRESULT VX_STDCALL Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

    int reads = 0;

private:
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

}  // namespace Vixora::Testing
