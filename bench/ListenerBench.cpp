// What a device event costs on its way from the core to a host's listener: conversion, the
// proxy's delivery lock and the native call, on one thread and with two threads delivering at once.
#include <benchmark/benchmark.h>

#include <atomic>

#include "api/IDeviceChangeListener.h"
#include "bench/CoreDevice.h"
#include "facade/DeviceChangeListenerNetPrxy.h"
#include "platform/CallingConvention.h"
#include "runtime/String.h"

namespace {

using Vixora::ConnectionState;
using Vixora::DeviceSpec;
using Vixora::IDeviceChangeListener;
using Vixora::VXString;
using Vixora::Facade::DeviceChangeListenerNetPrxy;

// A host listener that looks at what it receives and counts the events.
class ReadingListener final : public IDeviceChangeListener {
public:
    void VX_STDCALL OnDeviceAdded(DeviceSpec deviceSpec) override {
        benchmark::DoNotOptimize(deviceSpec.id.get());
        benchmark::DoNotOptimize(deviceSpec.services.GetCount());
        m_events.fetch_add(1, std::memory_order_relaxed);
    }
    void VX_STDCALL OnDeviceRemoved(const VXString& deviceId) override {
        benchmark::DoNotOptimize(deviceId.get());
        m_events.fetch_add(1, std::memory_order_relaxed);
    }
    void VX_STDCALL OnDeviceChanged(DeviceSpec deviceSpec) override { OnDeviceAdded(deviceSpec); }
    void VX_STDCALL OnConnectionStateChanged(const VXString& deviceid,
                                             ConnectionState connectionState) override {
        benchmark::DoNotOptimize(deviceid.get());
        benchmark::DoNotOptimize(connectionState);
        m_events.fetch_add(1, std::memory_order_relaxed);
    }

    long Events() const { return m_events.load(std::memory_order_relaxed); }

private:
    std::atomic<long> m_events{0};
};

// One listener and its proxy, shared by every thread of a run, as the core shares one proxy
// between the threads that raise events.
struct Registration {
    ReadingListener listener;
    DeviceChangeListenerNetPrxy proxy{&listener};
};

Registration& Shared() {
    static Registration registration;
    return registration;
}

void CheckDelivered(benchmark::State& state, long before) {
    if (Shared().listener.Events() == before) {
        state.SkipWithError("no event reached the listener");
    }
}

// A device appearing: the record (four texts, two services) is converted on every delivery.
void BM_DeliverDeviceAdded(benchmark::State& state) {
    const auto device = Vixora::Bench::MakeCoreDevice(2);
    const long before = Shared().listener.Events();
    for (auto _ : state) {
        Shared().proxy.OnDeviceAdded(device);
    }
    CheckDelivered(state, before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverDeviceAdded)->Threads(1)->Threads(2)->UseRealTime();

// A connection changing state: one text and an enumeration.
void BM_DeliverConnectionStateChanged(benchmark::State& state) {
    const vxrt::String id(u"7f3c2a90-5d1e-4b8a-9c61-0e2d4f8a1b37");
    const long before = Shared().listener.Events();
    for (auto _ : state) {
        Shared().proxy.OnConnectionStateChanged(id, Vixora::Core::ConnectionState::Connected);
    }
    CheckDelivered(state, before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverConnectionStateChanged)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
