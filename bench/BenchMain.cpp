// vx_bench's entry point: notes the resident size at start, then runs Google Benchmark.
#include <benchmark/benchmark.h>

#include "bench/ProcessMemory.h"

int main(int argc, char** argv) {
    Vixora::Bench::ProcessMemory::RecordStart();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
