// What a text costs on its way across: VXString copies and assignment, and the conversions
// between the core's strings and VXString in both directions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "api/VXString.h"
#include "foundation/MarshalHelper.h"
#include "runtime/String.h"

namespace {

using Vixora::VXChar;
using Vixora::VXString;
using Vixora::Foundation::MarshalHelper;

// A text of `chars` code units: an id or name when short, a message or document path when long.
std::u16string Text(std::int64_t chars) {
    std::u16string text;
    for (std::int64_t i = 0; i < chars; ++i) {
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    return text;
}

void SetTextBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<std::int64_t>(sizeof(VXChar)));
}

// A deep copy: one allocation from the module allocator, one scan for the end, one memcpy; the
// destruction frees the block.
void BM_VXStringCopy(benchmark::State& state) {
    const std::u16string text = Text(state.range(0));
    const VXString source(reinterpret_cast<const VXChar*>(text.c_str()));
    for (auto _ : state) {
        VXString copy(source);
        benchmark::DoNotOptimize(copy.get());
    }
    SetTextBytes(state);
}
BENCHMARK(BM_VXStringCopy)->ArgName("chars")->Arg(16)->Arg(4096);

// Assignment over a string that already holds a text: the new buffer is made before the old one
// is freed.
void BM_VXStringAssign(benchmark::State& state) {
    const std::u16string text = Text(state.range(0));
    const VXString source(reinterpret_cast<const VXChar*>(text.c_str()));
    VXString target(source);
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    SetTextBytes(state);
}
BENCHMARK(BM_VXStringAssign)->ArgName("chars")->Arg(16)->Arg(4096);

// Core to native: every text the core returns to a host.
void BM_MarshalToString(benchmark::State& state) {
    const vxrt::String core(Text(state.range(0)));
    for (auto _ : state) {
        VXString native = MarshalHelper::ToString(core);
        benchmark::DoNotOptimize(native.get());
    }
    SetTextBytes(state);
}
BENCHMARK(BM_MarshalToString)->ArgName("chars")->Arg(16)->Arg(4096);

// Native to core: every text argument a host passes to the core.
void BM_MarshalToCoreString(benchmark::State& state) {
    const std::u16string text = Text(state.range(0));
    const VXString native(reinterpret_cast<const VXChar*>(text.c_str()));
    for (auto _ : state) {
        vxrt::String core = MarshalHelper::ToCoreString(native);
        benchmark::DoNotOptimize(core);
    }
    SetTextBytes(state);
}
BENCHMARK(BM_MarshalToCoreString)->ArgName("chars")->Arg(16)->Arg(4096);

}  // namespace
