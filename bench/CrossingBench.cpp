// Crossings beside their baselines: a call into the core, a text each way, the device list and a
// device event, each measured against the same work done without the bridge.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "api/VXCoreInterop.h"
#include "bench/CoreDevice.h"
#include "bench/DirectoryOfDevices.h"
#include "core/VXCoreFactory.h"
#include "core/VXCoreStartupParams.h"
#include "facade/DeviceChangeListenerNetPrxy.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"
#include "foundation/NativeArray.h"
#include "runtime/String.h"

namespace {

using Vixora::DeviceSpec;
using Vixora::IDeviceChangeListener;
using Vixora::VXArray;
using Vixora::VXChar;
using Vixora::VXString;
using Vixora::Bench::DirectoryOfDevices;
using Vixora::Foundation::Converter;
using Vixora::Foundation::MarshalHelper;
using Vixora::Foundation::NativeArray;

// --- A call: IsP2PModeEnabled on a core of its own, once through the core's interface and once
// through the bridge's IVXCore.

void BM_Call_Direct(benchmark::State& state) {
    auto params = vxrt::New<Vixora::Core::VXCoreStartupParams>();
    params->set_DeviceID(vxrt::String(u"bench-call-direct"));
    const vxrt::Ref<Vixora::Core::IVXCore> core = Vixora::Core::VXCoreFactory::CreateVXCore(params);
    Vixora::Core::IVXCore* target = core.Get();
    benchmark::DoNotOptimize(target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(target->IsP2PModeEnabled());
    }
}
BENCHMARK(BM_Call_Direct);

void BM_Call_Bridged(benchmark::State& state) {
    Vixora::StartupParams params;
    params.deviceID = VXString(reinterpret_cast<const VXChar*>(u"bench-call-bridged"));
    Vixora::IVXCore* core = CreateVXCore(params);
    benchmark::DoNotOptimize(core);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core->IsP2PModeEnabled());
    }
    core->Dispose();
}
BENCHMARK(BM_Call_Bridged);

// --- A text of `units` UTF-16 code units each way, beside one allocation and copy of them.

std::u16string Text(std::int64_t units) {
    std::u16string text;
    for (std::int64_t i = 0; i < units; ++i) {
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    return text;
}

void BM_String_Copy(benchmark::State& state) {
    const std::u16string text = Text(state.range(0));
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    for (auto _ : state) {
        auto* copy = static_cast<char16_t*>(std::malloc(bytes));
        std::memcpy(copy, text.c_str(), bytes);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
}
BENCHMARK(BM_String_Copy)->Arg(64);

void BM_String_ToCore(benchmark::State& state) {
    const std::u16string text = Text(state.range(0));
    const VXString native(reinterpret_cast<const VXChar*>(text.c_str()));
    for (auto _ : state) {
        vxrt::String core = MarshalHelper::ToCoreString(native);
        benchmark::DoNotOptimize(core.Data());
    }
}
BENCHMARK(BM_String_ToCore)->Arg(64);

void BM_String_ToNative(benchmark::State& state) {
    const vxrt::String core(Text(state.range(0)));
    for (auto _ : state) {
        VXString native = MarshalHelper::ToNativeArgument(core);
        benchmark::DoNotOptimize(native.get());
    }
}
BENCHMARK(BM_String_ToNative)->Arg(64);

// --- The device list of a core that sees `n` devices with four services each, beside the same
// native array built from the core's records of those devices, made beforehand.

void BM_DeviceList_Baseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto records = DirectoryOfDevices::CoreRecords(n);
    for (auto _ : state) {
        VXArray<DeviceSpec> list = NativeArray::OfRecords<DeviceSpec>(
            n, [&](int i, DeviceSpec& slot) { Converter::Convert(records[i], slot); });
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DeviceList_Baseline)->Arg(1000);

void BM_DeviceList_Bridged(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const DirectoryOfDevices directory(n);
    Vixora::IVXCore* core = directory.Observer();
    for (auto _ : state) {
        VXArray<DeviceSpec> list = core->GetDeviceList();
        if (list.GetCount() != n) {
            state.SkipWithError("the core does not see every device");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DeviceList_Bridged)->Arg(1000);

// --- A device event: OnDeviceAdded reaching a native listener through its proxy, beside the
// listener called directly with a copy of a ready description.

class ReadingListener final : public IDeviceChangeListener {
public:
    void VX_STDCALL OnDeviceAdded(DeviceSpec deviceSpec) override {
        benchmark::DoNotOptimize(deviceSpec.id.get());
        benchmark::DoNotOptimize(deviceSpec.services.GetCount());
        ++events;
    }
    void VX_STDCALL OnDeviceRemoved(const VXString&) override {}
    void VX_STDCALL OnDeviceChanged(DeviceSpec) override {}
    void VX_STDCALL OnConnectionStateChanged(const VXString&, Vixora::ConnectionState) override {}

    long events = 0;
};

void CheckHeard(benchmark::State& state, const ReadingListener& listener) {
    if (listener.events != static_cast<long>(state.iterations())) {
        state.SkipWithError("the listener missed events");
    }
}

void BM_Event_Baseline(benchmark::State& state) {
    ReadingListener listener;
    IDeviceChangeListener* target = &listener;
    benchmark::DoNotOptimize(target);
    const DeviceSpec ready = Converter::Convert(Vixora::Bench::MakeCoreDevice(2));
    for (auto _ : state) {
        target->OnDeviceAdded(ready);
    }
    CheckHeard(state, listener);
}
BENCHMARK(BM_Event_Baseline);

void BM_Event_Bridged(benchmark::State& state) {
    ReadingListener listener;
    Vixora::Facade::DeviceChangeListenerNetPrxy proxy(&listener);
    Vixora::Core::IVXDeviceChangeListener* target = &proxy;
    benchmark::DoNotOptimize(target);
    const auto device = Vixora::Bench::MakeCoreDevice(2);
    for (auto _ : state) {
        target->OnDeviceAdded(device);
    }
    CheckHeard(state, listener);
}
BENCHMARK(BM_Event_Bridged);

}  // namespace
