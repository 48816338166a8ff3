// Resident-memory figures of this process, read from /proc, for the transfers' memory goal.
#pragma once

#include <cstdint>

namespace Vixora::Bench {

// Sizes in bytes. The start size is taken when main begins (RecordStart), before any benchmark
// has touched memory, so that "above start" counts what the benchmarks made resident.
class ProcessMemory {
public:
    static void RecordStart();
    static std::int64_t StartResident();
    static std::int64_t Resident();
    // The highest resident size since the process began or since the last ResetPeak.
    static std::int64_t PeakResident();
    // Starts a new peak from the current resident size (Linux clear_refs, value 5).
    static void ResetPeak();
};

}  // namespace Vixora::Bench
