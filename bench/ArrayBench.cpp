// What arrays cost a host: copying a VXArray handle, and building the device list that the core
// object returns.
#include <benchmark/benchmark.h>

#include "api/DeviceSpec.h"
#include "api/ServiceSpec.h"
#include "api/VXArray.h"
#include "bench/CoreDevice.h"
#include "foundation/Converter.h"
#include "foundation/NativeArray.h"
#include "runtime/Array.h"

namespace {

using Vixora::DeviceSpec;
using Vixora::ServiceSpec;
using Vixora::VXArray;
using Vixora::Foundation::Converter;
using Vixora::Foundation::NativeArray;

// Copying and dropping a handle: one atomic increment and one atomic decrement of the shared
// container's count, no element is touched. With two threads both handles share one container,
// so its count bounces between the cores.
void BM_VXArrayCopy(benchmark::State& state) {
    static const VXArray<ServiceSpec> shared =
        NativeArray::OfRecords<ServiceSpec>(4, [](int, ServiceSpec&) {});
    for (auto _ : state) {
        VXArray<ServiceSpec> copy(shared);
        benchmark::DoNotOptimize(copy.GetCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VXArrayCopy)->Threads(1)->Threads(2)->UseRealTime();

// The device list as the core object builds it: one new array of `devices` records, each
// converted from the core's record (four texts and two services).
void BM_DeviceList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto devices = vxrt::Array<vxrt::Ref<Vixora::Core::VXDeviceSpec>>::New(n);
    for (int i = 0; i < n; ++i) {
        devices[i] = Vixora::Bench::MakeCoreDevice(2);
    }
    for (auto _ : state) {
        VXArray<DeviceSpec> list = NativeArray::OfRecords<DeviceSpec>(
            n, [&](int i, DeviceSpec& slot) { Converter::Convert(devices[i], slot); });
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DeviceList)->ArgName("devices")->Arg(1)->Arg(16)->Arg(256);

}  // namespace
