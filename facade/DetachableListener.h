// DetachableListener: the native listener behind a core-side listener proxy, and the lock that
// lets it be cut off.
#pragma once

#include <utility>

#include "platform/RecursiveMutex.h"

namespace Vixora::Facade {

// Holds a native listener that the proxy does not own. Every delivery runs under the mutex from
// its test of the listener until the native call has returned, and ResetListener takes the same
// mutex: once ResetListener has returned, a delivery that was under way has finished and no later
// one reaches the listener. The mutex is re-entrant, so a listener may reset its own proxy from
// inside its callback. Nothing is caught: an exception leaves the delivery with the mutex
// released.
template <class Listener>
class DetachableListener {
public:
    explicit DetachableListener(Listener* listener) noexcept : m_listener(listener) {}
    DetachableListener(const DetachableListener&) = delete;
    DetachableListener& operator=(const DetachableListener&) = delete;

    // Cuts the proxy off for good; a later registration of the same listener makes a new proxy.
    void ResetListener() {
        Platform::MutexGuard guard(m_Mutex);
        m_listener = nullptr;
    }

protected:
    ~DetachableListener() = default;

    // Calls deliver(listener) under the mutex, unless the proxy was cut off (or never had a
    // listener). Conversions of the event's values belong inside `deliver`.
    template <class Call>
    void Deliver(Call&& deliver) {
        Platform::MutexGuard guard(m_Mutex);
        if (m_listener != nullptr) {
            std::forward<Call>(deliver)(*m_listener);
        }
    }

private:
    Listener* m_listener;  // not owned; null once reset
    Platform::RecursiveMutex m_Mutex;
};

}  // namespace Vixora::Facade
