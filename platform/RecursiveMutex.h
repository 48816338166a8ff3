// The re-entrant mutex that guards listener maps and deliveries, and its RAII guard.
#pragma once

#include <mutex>

namespace Vixora::Platform {

// A mutex that its owning thread may take again; waited for without time limit.
// Lock and Unlock are only ever called through MutexGuard, so no path can forget the release.
class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a RecursiveMutex for the lifetime of the guard.
using MutexGuard = std::lock_guard<RecursiveMutex>;

}  // namespace Vixora::Platform
