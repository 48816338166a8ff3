// The re-entrant mutex that guards listener maps and deliveries, and its RAII guard.
#pragma once

#include <mutex>

#if defined(_WIN32)
#include <windows.h>

#include <system_error>
#endif

namespace Vixora::Platform {

// A mutex that its owning thread may take again; waited for without time limit.
// Lock and Unlock are only ever called through MutexGuard, so no path can forget the release.
#if defined(_WIN32)
// A Win32 mutex object: unnamed, so private to the process, and created not owned. Win32 mutexes
// are re-entrant: the owner's waits succeed at once and it releases once per wait. The object
// owns its handle and closes it when destroyed; it must not be held then.
class RecursiveMutex {
public:
    RecursiveMutex() : m_handle(::CreateMutexW(nullptr, FALSE, nullptr)) {
        if (m_handle == nullptr) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "CreateMutexW");
        }
    }
    ~RecursiveMutex() { ::CloseHandle(m_handle); }
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() {
        if (!Acquired(::WaitForSingleObject(m_handle, INFINITE))) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "WaitForSingleObject");
        }
    }
    // Fails only for a thread that does not own the mutex, which MutexGuard never is.
    void unlock() { ::ReleaseMutex(m_handle); }
    bool try_lock() { return Acquired(::WaitForSingleObject(m_handle, 0)); }

private:
    // An abandoned mutex (its owner thread ended while holding it) passes to the waiter, which
    // then owns it like any other.
    static bool Acquired(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

    HANDLE m_handle;
};
#else
class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() { m_native.lock(); }
    void unlock() { m_native.unlock(); }
    bool try_lock() { return m_native.try_lock(); }

private:
    std::recursive_mutex m_native;  // the platform's own re-entrant mutex
};
#endif

// Holds a RecursiveMutex for the lifetime of the guard.
using MutexGuard = std::lock_guard<RecursiveMutex>;

}  // namespace Vixora::Platform
