// A separate module that makes runtime objects, for tests of type identity across modules.
#include "tests/runtime/RuntimeProbe.h"

#include <utility>

#include "runtime/MemoryStream.h"

namespace Vixora::Testing {

namespace {

class Probe : public vxrt::IDisposable, public IProbe {
public:
    explicit Probe(std::int32_t answer) : m_answer(answer) {}
    void Dispose() override {}
    std::int32_t Answer() override { return m_answer; }

private:
    std::int32_t m_answer;
};

}  // namespace

vxrt::Ref<vxrt::IDisposable> RuntimeProbe::MakeMemoryStream(std::vector<std::uint8_t> content) {
    return vxrt::New<vxrt::MemoryStream>(std::move(content));
}

vxrt::Ref<vxrt::IDisposable> RuntimeProbe::MakeProbe(std::int32_t answer) {
    return vxrt::New<Probe>(answer);
}

}  // namespace Vixora::Testing
