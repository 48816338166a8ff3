// Latch: a count that threads bring down and wait to reach zero.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace Vixora::RefCoreTesting {

// Does what std::latch does, on a mutex and a condition variable. The std::latch of the C++
// library that the mingw-w64 toolchains ship (libstdc++ 12) can miss its wake-up where there is no
// futex: its wait reads the count and then blocks on a condition variable that count_down
// notifies without taking that variable's mutex, so a count_down between the two leaves the
// waiter asleep for ever. Here the count changes and is read under m_Mutex.
class Latch {
public:
    explicit Latch(std::size_t count) : m_count(count) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    // Notifies under the mutex: a waiter may destroy the latch as soon as its wait returns.
    void CountDown() {
        std::lock_guard lock(m_Mutex);
        if (m_count > 0) {
            --m_count;
        }
        m_reachedZero.notify_all();
    }
    // Returns once the count is zero.
    void Wait() {
        std::unique_lock lock(m_Mutex);
        m_reachedZero.wait(lock, [&] { return m_count == 0; });
    }

private:
    std::mutex m_Mutex;  // guards m_count
    std::condition_variable m_reachedZero;
    std::size_t m_count;
};

}  // namespace Vixora::RefCoreTesting
