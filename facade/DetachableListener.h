// DetachableListener: the native listener behind a core-side listener proxy, and the lock that
// lets it be cut off.
#pragma once

#include <atomic>
#include <utility>

#include "platform/RecursiveMutex.h"

namespace Vixora::Facade {

// Holds a native listener that the proxy does not own. Every delivery runs under the mutex from
// its test of the listener until the native call has returned, and ResetListener takes the same
// mutex: once ResetListener has returned, a delivery that was under way has finished and no later
// one reaches the listener. The mutex is re-entrant, so a listener may reset its own proxy from
// inside its callback. Nothing is caught: an exception leaves the delivery with the mutex
// released.
//
// Detach, the core's disposal of the proxy, takes no lock: later deliveries reach nobody, but it
// does not wait for one under way. So a core may dispose a proxy from inside its remove call,
// while the core object's mutex is held, even when a delivery on that proxy waits for that mutex.
template <class Listener>
class DetachableListener {
public:
    explicit DetachableListener(Listener* listener) noexcept : m_listener(listener) {}
    DetachableListener(const DetachableListener&) = delete;
    DetachableListener& operator=(const DetachableListener&) = delete;

    // Cuts the proxy off for good; a later registration of the same listener makes a new proxy.
    void ResetListener() {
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
            std::forward<Call>(deliver)(*listener);
        }
    }

private:
    // Not owned; null once cut off. Stored under m_Mutex by ResetListener, so that it waits for
    // a delivery under way; stored without it by Detach. A delivery reads it once.
    std::atomic<Listener*> m_listener;
    // Held across each delivery and across the reset, so that no event reaches the listener
    // after ResetListener returned; guards no data of its own.
    Platform::RecursiveMutex m_Mutex;
};

}  // namespace Vixora::Facade
