// RefCount: the interlocked reference count of array containers and COM objects.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <atomic>
#include <cstdint>
#endif

namespace Vixora::Platform {

// A 32-bit count changed by interlocked increment and decrement, so that references to one
// object may be taken and dropped on any thread. Each change returns the new value; the step
// that returns 0 is the one that may end the object (both operations are full barriers, so the
// object's last writes are visible to the thread that ends it). Compiles as C++17: public
// headers use it.
class RefCount {
public:
    explicit RefCount(long initial) noexcept : m_value(initial) {}
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

#if defined(_WIN32)
    long Increment() noexcept {
        return InterlockedIncrement(&m_value);
    }
    long Decrement() noexcept {
        return InterlockedDecrement(&m_value);
    }
    long Get() const noexcept {
        return InterlockedCompareExchange(&m_value, 0, 0);
    }

private:
    mutable volatile LONG m_value;
#else
    long Increment() noexcept {
        return m_value.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    long Decrement() noexcept {
        return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    long Get() const noexcept {
        return m_value.load(std::memory_order_acquire);
    }

private:
    std::atomic<std::int32_t> m_value;
#endif
};

}  // namespace Vixora::Platform
