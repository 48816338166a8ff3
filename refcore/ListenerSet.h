// The listeners of one kind that a device delivers its events to.
#pragma once

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/Ref.h"

namespace Vixora::RefCore {

// Add and Remove only change the set: they never wait for a delivery and never deliver (the
// bridge calls them holding its own lock, and a listener may call them from inside a delivery).
// An event goes to the listeners that were in the set when it was posted (Snapshot) and are still
// in it when its delivery starts (StillIn): a listener added later hears nothing of what happened
// before, one removed before the delivery nothing of it. Shared by the device and its queued
// deliveries, which may outlive the device.
template <class Listener>
class ListenerSet {
public:
    // Adds a listener; a listener already in the set stays once. True when it was added.
    bool Add(vxrt::Ref<Listener> listener) {
        std::lock_guard lock(m_Mutex);
        if (std::any_of(m_listeners.begin(), m_listeners.end(),
                        [&](const auto& l) { return l.SameObject(listener); })) {
            return false;
        }
        m_listeners.push_back(std::move(listener));
        return true;
    }
    // Removes the listener and returns the handle the set held, or null when it was not in the
    // set.
    vxrt::Ref<Listener> Remove(const vxrt::Ref<Listener>& listener) {
        std::lock_guard lock(m_Mutex);
        auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                               [&](const auto& l) { return l.SameObject(listener); });
        if (it == m_listeners.end()) {
            return nullptr;
        }
        auto removed = std::move(*it);
        m_listeners.erase(it);
        return removed;
    }
    // Empties the set and returns what it held.
    std::vector<vxrt::Ref<Listener>> Clear() {
        std::lock_guard lock(m_Mutex);
        return std::exchange(m_listeners, {});
    }
    bool Contains(const vxrt::Ref<Listener>& listener) {
        std::lock_guard lock(m_Mutex);
        return std::any_of(m_listeners.begin(), m_listeners.end(),
                           [&](const auto& l) { return l.SameObject(listener); });
    }
    bool Empty() {
        std::lock_guard lock(m_Mutex);
        return m_listeners.empty();
    }
    std::vector<vxrt::Ref<Listener>> Snapshot() {
        std::lock_guard lock(m_Mutex);
        return m_listeners;
    }
    // Those of `posted` that are still in the set, in their order.
    std::vector<vxrt::Ref<Listener>> StillIn(const std::vector<vxrt::Ref<Listener>>& posted) {
        std::lock_guard lock(m_Mutex);
        std::vector<vxrt::Ref<Listener>> still;
        for (const auto& p : posted) {
            if (std::any_of(m_listeners.begin(), m_listeners.end(),
                            [&](const auto& l) { return l.SameObject(p); })) {
                still.push_back(p);
            }
        }
        return still;
    }

private:
    std::mutex m_Mutex;  // guards m_listeners; never held while a listener is called
    std::vector<vxrt::Ref<Listener>> m_listeners;  // in the order they were added
};

}  // namespace Vixora::RefCore
