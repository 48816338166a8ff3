// Throughput of the two stream adapters: a core stream read and written by native code as a COM
// IStream, and a host's COM IStream read and written by the core as a core stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hostkit/MemoryIStream.h"
#include "platform/Com.h"
#include "runtime/Array.h"
#include "runtime/MemoryStream.h"
#include "runtime/Ref.h"
#include "stream/IStreamCppPrxy.h"
#include "stream/IStreamNetPrxy.h"

namespace {

using Vixora::IStreamCppPrxy;
using Vixora::IStreamNetPrxy;
using Vixora::HostKit::MemoryIStream;

// The request sizes: a small file chunk, a typical transfer window, a whole document.
void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bytes")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
}

std::vector<std::uint8_t> Bytes(std::int64_t n) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    return bytes;
}

void SetStreamBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

LARGE_INTEGER Start() {
    LARGE_INTEGER zero{};
    zero.QuadPart = 0;
    return zero;
}

// The baseline for the next one: the core reading its own memory stream into a core array.
void BM_CoreStreamRead(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    auto core = vxrt::New<vxrt::MemoryStream>(Bytes(n));
    auto buffer = vxrt::Array<std::uint8_t>::New(n);
    for (auto _ : state) {
        core->set_Position(0);
        if (core->Read(buffer, 0, n) != n) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::ClobberMemory();
    }
    SetStreamBytes(state);
}
BENCHMARK(BM_CoreStreamRead)->Apply(Sizes);

// Native code reading a core memory stream through the COM adapter, one request per iteration.
void BM_IStreamCppPrxyRead(benchmark::State& state) {
    const auto n = static_cast<ULONG>(state.range(0));
    IStreamCppPrxy* stream = IStreamCppPrxy::Create(vxrt::New<vxrt::MemoryStream>(Bytes(n)));
    std::vector<std::uint8_t> target(n);
    for (auto _ : state) {
        ULONG read = 0;
        if (stream->Seek(Start(), STREAM_SEEK_SET, nullptr) != S_OK ||
            stream->Read(target.data(), n, &read) != S_OK || read != n) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    stream->Release();
    SetStreamBytes(state);
}
BENCHMARK(BM_IStreamCppPrxyRead)->Apply(Sizes);

// Native code writing a core memory stream through the COM adapter; every iteration overwrites
// the same bytes, so the stream does not grow after the first.
void BM_IStreamCppPrxyWrite(benchmark::State& state) {
    const auto n = static_cast<ULONG>(state.range(0));
    IStreamCppPrxy* stream = IStreamCppPrxy::Create(vxrt::New<vxrt::MemoryStream>());
    const std::vector<std::uint8_t> source = Bytes(n);
    for (auto _ : state) {
        ULONG written = 0;
        if (stream->Seek(Start(), STREAM_SEEK_SET, nullptr) != S_OK ||
            stream->Write(source.data(), n, &written) != S_OK || written != n) {
            state.SkipWithError("write failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    stream->Release();
    SetStreamBytes(state);
}
BENCHMARK(BM_IStreamCppPrxyWrite)->Apply(Sizes);

// The core reading a host's memory IStream through the core-stream adapter.
void BM_IStreamNetPrxyRead(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    auto stream = vxrt::New<IStreamNetPrxy>(MemoryIStream::Create(Bytes(n)));
    auto buffer = vxrt::Array<std::uint8_t>::New(n);
    for (auto _ : state) {
        stream->Seek(0, vxrt::SeekOrigin::Begin);
        if (stream->Read(buffer, 0, n) != n) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::ClobberMemory();
    }
    stream->Close();
    SetStreamBytes(state);
}
BENCHMARK(BM_IStreamNetPrxyRead)->Apply(Sizes);

// The core writing a host's memory IStream through the core-stream adapter.
void BM_IStreamNetPrxyWrite(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    auto stream = vxrt::New<IStreamNetPrxy>(MemoryIStream::Create());
    auto buffer = vxrt::Array<std::uint8_t>::New(n);
    const std::vector<std::uint8_t> source = Bytes(n);
    std::copy(source.begin(), source.end(), buffer.AddressOf(0));
    for (auto _ : state) {
        stream->Seek(0, vxrt::SeekOrigin::Begin);
        stream->Write(buffer, 0, n);
        benchmark::ClobberMemory();
    }
    stream->Close();
    SetStreamBytes(state);
}
BENCHMARK(BM_IStreamNetPrxyWrite)->Apply(Sizes);

}  // namespace
