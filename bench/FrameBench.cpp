// What the bridged-call frame adds to a call into the core, on success and when the core fails,
// and what converting a device record costs.
#include <benchmark/benchmark.h>

#include "api/DeviceSpec.h"
#include "api/VXException.h"
#include "bench/CoreDevice.h"
#include "core/VXCoreException.h"
#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"
#include "runtime/String.h"

namespace {

using Vixora::DeviceSpec;
using Vixora::VXException;
using Vixora::Core::ErrorCode;
using Vixora::Core::VXCoreException;
using Vixora::Foundation::BridgedCall;
using Vixora::Foundation::Converter;

// The body the frames run: opaque to the optimiser, so that it is called rather than folded.
[[gnu::noinline]] int Trivial(int x) {
    benchmark::DoNotOptimize(x);
    return x + 1;
}

// The same body without a frame: the baseline for the next one.
void BM_DirectCall(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) {
        x = Trivial(x);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCall);

// A successful call through the frame: the handlers cost nothing until something is thrown.
void BM_BridgedCall(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) {
        x = BridgedCall([&] { return Trivial(x); });
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgedCall);

// A call whose core work fails with a VXCoreException: the throw, the translation into a
// VXException (code kept, message copied into the module allocator) and the host's catch.
void BM_BridgedCallCoreFailure(benchmark::State& state) {
    const vxrt::String message(u"The device did not answer in time.");
    for (auto _ : state) {
        try {
            BridgedCall([&]() -> int { throw VXCoreException(ErrorCode::Timeout, message); });
        } catch (const VXException& e) {
            benchmark::DoNotOptimize(e.GetDescription());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgedCallCoreFailure);

// One device record from the core to a host: four texts, the flags and `services` service
// records, each with two texts, in a new array.
void BM_ConvertDeviceSpec(benchmark::State& state) {
    const auto core = Vixora::Bench::MakeCoreDevice(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DeviceSpec native = Converter::Convert(core);
        benchmark::DoNotOptimize(native.services.GetCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertDeviceSpec)->ArgName("services")->Arg(0)->Arg(2)->Arg(16);

}  // namespace
