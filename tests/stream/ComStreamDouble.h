// ComStreamDouble: a scriptable native COM stream for the stream adapter tests.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/MemoryIStream.h"
#include "platform/CallingConvention.h"
#include "platform/ComStreamBase.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora::Testing {

// A COM stream over a memory IStream that logs every call, counts its references and instances,
// and can be told what the next calls of a slot answer. Single-threaded.
class ComStreamDouble final : public Platform::ComStreamBase,
                              public InstanceCounter<ComStreamDouble> {
public:
    enum class Slot { Read, Write, Seek, SetSize };

    // A new double with one reference over memory holding `initial`.
    static ComStreamDouble* Create(std::vector<std::uint8_t> initial = {});

    // The next `times` calls of `slot` (-1: every later call) answer `hr`. A failure code is
    // answered without touching the data or any out-parameter; a success code (S_FALSE) is
    // answered after the call was served.
    void Answer(Slot slot, HRESULT hr, int times = -1);

    // When set, Read reports this count whatever it delivered (a broken stream).
    std::optional<ULONG> reportedRead;
    // When set, each Write takes at most this many of the bytes offered and reports what it took
    // (a stream that writes in pieces; 0 takes nothing and still succeeds).
    std::optional<ULONG> writeLimit;
    // When false, Write leaves the written count as the caller had it (a stream that never
    // reports one).
    bool reportsWritten = true;

    // Every call of the stream's own members in order: "Read(3)", "Write(0)", "Seek(-4,2,out)",
    // "Seek(0,1,null)", "SetSize(5)", "AddRef", "Release", "QueryInterface", "Stat". The members
    // that no stream here offers (CopyTo, ..., Clone) answer E_NOTIMPL from ComStreamBase.
    std::vector<std::string> calls;

    std::int32_t RefCount() const { return static_cast<std::int32_t>(References()); }
    std::vector<std::uint8_t> Bytes() const { return m_inner->Bytes(); }

    HRESULT VX_STDCALL QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG VX_STDCALL AddRef() override;
    ULONG VX_STDCALL Release() override;
    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) override;
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

private:
    explicit ComStreamDouble(std::vector<std::uint8_t> initial);
    ~ComStreamDouble() override;

    // The planned answer of this call of `slot`, or S_OK when nothing is planned.
    HRESULT Planned(Slot slot);

    HostKit::MemoryIStream* m_inner;
    std::map<Slot, std::deque<std::pair<HRESULT, int>>> m_plans;
};

}  // namespace Vixora::Testing
