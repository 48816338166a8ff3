// Moving 64 MiB through the stream adapters in chunks, beside memcpy of the same chunks: a core
// stream read through IStream::Read (download) and a COM stream written by the core (upload).
// Each case runs over chunk sizes from 4 KiB to 4 MiB; 64 KiB is the one the goals name.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hostkit/MemoryIStream.h"
#include "platform/Com.h"
#include "runtime/Array.h"
#include "runtime/MemoryStream.h"
#include "stream/IStreamCppPrxy.h"
#include "stream/IStreamNetPrxy.h"

namespace {

using Vixora::IStreamCppPrxy;
using Vixora::IStreamNetPrxy;
using Vixora::HostKit::MemoryIStream;

constexpr std::int64_t kTotal = std::int64_t{64} << 20;

void ChunkSizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(4 << 10, 4 << 20);
}

std::vector<std::uint8_t> Pattern(std::int64_t n) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
    }
    return bytes;
}

void SetTransferred(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kTotal);
}

// The download baseline: 64 MiB copied chunk by chunk into a chunk-sized buffer.
void BM_Download_Memcpy(benchmark::State& state) {
    const auto chunk = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source = Pattern(kTotal);
    std::vector<std::uint8_t> target(chunk);
    for (auto _ : state) {
        for (std::size_t at = 0; at < source.size(); at += chunk) {
            std::memcpy(target.data(), source.data() + at, chunk);
            benchmark::ClobberMemory();
        }
    }
    SetTransferred(state);
}
BENCHMARK(BM_Download_Memcpy)->Apply(ChunkSizes);

// 64 MiB read by native code from a core memory stream through IStream::Read, chunk by chunk.
void BM_Download_Bridged(benchmark::State& state) {
    const auto chunk = static_cast<ULONG>(state.range(0));
    IStreamCppPrxy* stream = IStreamCppPrxy::Create(vxrt::New<vxrt::MemoryStream>(Pattern(kTotal)));
    std::vector<std::uint8_t> target(chunk);
    for (auto _ : state) {
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        for (std::int64_t at = 0; at < kTotal; at += chunk) {
            ULONG read = 0;
            if (stream->Read(target.data(), chunk, &read) != S_OK || read != chunk) {
                state.SkipWithError("short read");
                break;
            }
            benchmark::ClobberMemory();
        }
    }
    stream->Release();
    SetTransferred(state);
}
BENCHMARK(BM_Download_Bridged)->Apply(ChunkSizes);

// The upload baseline: one chunk copied again and again into 64 MiB of memory.
void BM_Upload_Memcpy(benchmark::State& state) {
    const auto chunk = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source = Pattern(static_cast<std::int64_t>(chunk));
    std::vector<std::uint8_t> target(static_cast<std::size_t>(kTotal));
    for (auto _ : state) {
        for (std::size_t at = 0; at < target.size(); at += chunk) {
            std::memcpy(target.data() + at, source.data(), chunk);
            benchmark::ClobberMemory();
        }
    }
    SetTransferred(state);
}
BENCHMARK(BM_Upload_Memcpy)->Apply(ChunkSizes);

// 64 MiB written by the core, chunk by chunk, through the core-stream adapter into a COM memory
// stream. The stream holds 64 MiB after the first pass, which runs before the timing, so every
// timed pass overwrites memory as the baseline does.
void BM_Upload_Bridged(benchmark::State& state) {
    const auto chunk = static_cast<std::int32_t>(state.range(0));
    auto stream = vxrt::New<IStreamNetPrxy>(MemoryIStream::Create());
    auto buffer = vxrt::Array<std::uint8_t>::New(chunk);
    const std::vector<std::uint8_t> source = Pattern(chunk);
    std::memcpy(buffer.AddressOf(0), source.data(), source.size());
    auto pass = [&] {
        stream->Seek(0, vxrt::SeekOrigin::Begin);
        for (std::int64_t at = 0; at < kTotal; at += chunk) {
            stream->Write(buffer, 0, chunk);
            benchmark::ClobberMemory();
        }
    };
    pass();
    for (auto _ : state) {
        pass();
    }
    if (stream->get_Length() != kTotal) {
        state.SkipWithError("the stream did not receive every byte");
    }
    stream->Close();
    SetTransferred(state);
}
BENCHMARK(BM_Upload_Bridged)->Apply(ChunkSizes);

}  // namespace
