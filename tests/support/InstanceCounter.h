// Counts live instances of a test double, so that fixtures can check every count returns to start.
#pragma once

#include <atomic>

namespace Vixora::Testing {

// Derive a double from InstanceCounter<Double> to count its live instances.
template <class Tag>
class InstanceCounter {
public:
    InstanceCounter() noexcept { s_live.fetch_add(1); }
    InstanceCounter(const InstanceCounter&) noexcept { s_live.fetch_add(1); }
    InstanceCounter& operator=(const InstanceCounter&) noexcept = default;
    ~InstanceCounter() { s_live.fetch_sub(1); }

    static int Live() noexcept { return s_live.load(); }

private:
    static inline std::atomic<int> s_live{0};
};

}  // namespace Vixora::Testing
