// ComStreamDouble: a scriptable native COM stream for the stream adapter tests.
#include "tests/stream/ComStreamDouble.h"

#include <algorithm>

namespace Vixora::Testing {

// The 1 given to ComStreamBase is the single reference that Create promises; the data itself lives
// in a separate memory IStream that this double reads and writes through.
ComStreamDouble::ComStreamDouble(std::vector<std::uint8_t> initial)
    : ComStreamBase(1), m_inner(HostKit::MemoryIStream::Create(std::move(initial))) {}

// Releases the inner memory stream, which the double holds for its whole life.
ComStreamDouble::~ComStreamDouble() {
    m_inner->Release();
}

ComStreamDouble* ComStreamDouble::Create(std::vector<std::uint8_t> initial) {
    return new ComStreamDouble(std::move(initial));
}

// Plans queue per slot and are served oldest first; a plan with times -1 never leaves the front,
// so anything queued after it for the same slot is never answered.
void ComStreamDouble::Answer(Slot slot, HRESULT hr, int times) {
    m_plans[slot].emplace_back(hr, times);
}

// Example: Answer(Read, S_FALSE, 2) then Answer(Read, E_FAIL) gives S_FALSE twice (the count goes
// 2, 1, 0 and the plan is popped), then E_FAIL on every later Read.
HRESULT ComStreamDouble::Planned(Slot slot) {
    auto& plans = m_plans[slot];
    if (plans.empty()) {
        return S_OK;
    }
    const HRESULT hr = plans.front().first;
    if (plans.front().second > 0 && --plans.front().second == 0) {
        plans.pop_front();
    }
    return hr;
}

HRESULT ComStreamDouble::QueryInterface(REFIID riid, void** ppvObject) {
    // Each IUnknown call is logged and then handed to ComStreamBase, which keeps the reference
    // count.
    calls.emplace_back("QueryInterface");
    return ComStreamBase::QueryInterface(riid, ppvObject);
}

ULONG ComStreamDouble::AddRef() {
    calls.emplace_back("AddRef");
    return ComStreamBase::AddRef();
}

ULONG ComStreamDouble::Release() {
    calls.emplace_back("Release");
    return ComStreamBase::Release();
}

HRESULT ComStreamDouble::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    calls.push_back("Read(" + std::to_string(cb) + ")");
    // The call is logged before the plan is consulted, so calls that answer a planned failure
    // still appear in `calls`.
    const HRESULT planned = Planned(Slot::Read);
    if (FAILED(planned)) {
        return planned;
    }
    const HRESULT hr = m_inner->Read(pv, cb, pcbRead);
    // The count is overwritten only after the inner read copied its bytes, so the buffer holds the
    // real data while the reported count lies.
    if (reportedRead && pcbRead != nullptr) {
        *pcbRead = *reportedRead;
    }
    // A failure of the inner stream wins over a planned success; otherwise the planned code (S_OK
    // when none) is returned.
    return FAILED(hr) ? hr : planned;
}

HRESULT ComStreamDouble::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    calls.push_back("Write(" + std::to_string(cb) + ")");
    const HRESULT planned = Planned(Slot::Write);
    if (FAILED(planned)) {
        return planned;
    }
    // Example: cb 10 with writeLimit 4 writes 4 bytes and, with reportsWritten, reports 4; the
    // caller must offer the other 6 again.
    const ULONG taken = writeLimit ? std::min(cb, *writeLimit) : cb;
    ULONG written = 0;
    const HRESULT hr = m_inner->Write(pv, taken, &written);
    if (reportsWritten && pcbWritten != nullptr) {
        *pcbWritten = written;
    }
    return FAILED(hr) ? hr : planned;
}

HRESULT ComStreamDouble::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                              ULARGE_INTEGER* plibNewPosition) {
    calls.push_back("Seek(" + std::to_string(dlibMove.QuadPart) + "," + std::to_string(dwOrigin) +
                    "," + (plibNewPosition != nullptr ? "out" : "null") + ")");
    const HRESULT planned = Planned(Slot::Seek);
    if (FAILED(planned)) {
        return planned;
    }
    const HRESULT hr = m_inner->Seek(dlibMove, dwOrigin, plibNewPosition);
    return FAILED(hr) ? hr : planned;
}

HRESULT ComStreamDouble::SetSize(ULARGE_INTEGER libNewSize) {
    calls.push_back("SetSize(" + std::to_string(libNewSize.QuadPart) + ")");
    const HRESULT planned = Planned(Slot::SetSize);
    if (FAILED(planned)) {
        return planned;
    }
    const HRESULT hr = m_inner->SetSize(libNewSize);
    return FAILED(hr) ? hr : planned;
}

HRESULT ComStreamDouble::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    calls.emplace_back("Stat");
    return m_inner->Stat(pstatstg, grfStatFlag);
}

}  // namespace Vixora::Testing
