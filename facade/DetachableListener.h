// DetachableListener: the native listener behind a core-side listener proxy, and the lock that
// lets it be cut off.
#pragma once

#include <atomic>
#include <utility>

#include "platform/RecursiveMutex.h"
#include "platform/ThreadLocal.h"

namespace Vixora::Facade {

// Whether the calling thread is inside a delivery to a native listener, of any proxy. One count
// per thread for the whole library, so that a reset can tell a host thread from a listener's
// callback.
class DeliveryDepth {
public:
    // Counts one delivery on this thread for the lifetime of the scope.
    class Scope {
    public:
        Scope() noexcept { ++s_depth; }
        ~Scope() { --s_depth; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool Inside() noexcept { return s_depth > 0; }

private:
    // Counted up and down by every delivery: a plain access in the shared library as well.
    VX_TLS_FAST static inline thread_local int s_depth = 0;
};

// Holds a native listener that the proxy does not own. Every delivery runs under the mutex from
// its test of the listener until the native call has returned. Nothing is caught: an exception
// leaves the delivery with the mutex released.
//
// ResetListener cuts the listener off for good. From a host thread outside any delivery it takes
// the same mutex: once it has returned, a delivery that was under way has finished and no later
// one reaches the listener. From inside a delivery (a listener removing itself or another
// listener from its callback) it only makes sure that no delivery starts afterwards and does not
// wait for deliveries under way on other threads: two listeners that remove each other from
// their callbacks on two threads would otherwise each wait for the other's delivery for ever.
// A listener that resets its own proxy from its callback simply continues.
//
// Detach, the core's disposal of the proxy, takes no lock either: later deliveries reach nobody,
// but it does not wait for one under way. So a core may dispose a proxy from inside its remove
// call, while the core object's mutex is held, even when a delivery on that proxy waits for that
// mutex.
template <class Listener>
class DetachableListener {
public:
    explicit DetachableListener(Listener* listener) noexcept : m_listener(listener) {}
    DetachableListener(const DetachableListener&) = delete;
    DetachableListener& operator=(const DetachableListener&) = delete;

    // Cuts the proxy off for good; a later registration of the same listener makes a new proxy.
    void ResetListener() {
        if (DeliveryDepth::Inside()) {
            m_listener.store(nullptr);
            return;
        }
        Platform::MutexGuard guard(m_Mutex);
        m_listener.store(nullptr);
    }

protected:
    ~DetachableListener() = default;

    // Cuts the proxy off for later deliveries without waiting for one under way.
    void Detach() noexcept { m_listener.store(nullptr); }

    // Calls deliver(listener) under the mutex, unless the proxy was cut off (or never had a
    // listener). Conversions of the event's values belong inside `deliver`.
    template <class Call>
    void Deliver(Call&& deliver) {
        Platform::MutexGuard guard(m_Mutex);
        if (Listener* listener = m_listener.load()) {
            const DeliveryDepth::Scope inside;
            std::forward<Call>(deliver)(*listener);
        }
    }

private:
    // Not owned; null once cut off. A delivery reads it once, under m_Mutex, so a store of null
    // stops every delivery that has not read it yet.
    std::atomic<Listener*> m_listener;
    // Held across each delivery and across a reset from outside any delivery, so that no event
    // reaches the listener after such a reset returned; guards no data of its own.
    Platform::RecursiveMutex m_Mutex;
};

}  // namespace Vixora::Facade
