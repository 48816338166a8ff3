// ChangeListenerSet: the DAV change listeners of a host file service, and delivery to them.
#include "hostkit/ChangeListenerSet.h"

#include <algorithm>

#include "api/VXString.h"

namespace Vixora::HostKit {

namespace {

// How many deliveries of any set are running on this thread.
thread_local int t_deliveryDepth = 0;

}  // namespace

void ChangeListenerSet::Add(IDAVChangeListener* listener) {
    if (listener == nullptr) {
        return;
    }
    std::lock_guard lock(m_Mutex);
    for (const auto& e : m_entries) {
        if (e->listener == listener) {
            return;
        }
    }
    m_entries.push_back(std::make_shared<Entry>(Entry{listener}));
}

void ChangeListenerSet::Remove(IDAVChangeListener* listener) {
    std::unique_lock lock(m_Mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const auto& e) { return e->listener == listener; });
    if (it == m_entries.end()) {
        return;
    }
    const std::shared_ptr<Entry> entry = *it;
    entry->removed = true;
    m_entries.erase(it);
    if (t_deliveryDepth == 0) {
        m_idle.wait(lock, [&] { return entry->inFlight == 0; });
    }
}

void ChangeListenerSet::Deliver(const std::function<IDAVResource*()>& make) {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(m_Mutex);
        entries = m_entries;
    }
    for (const auto& entry : entries) {
        {
            std::lock_guard lock(m_Mutex);
            if (entry->removed) {
                continue;
            }
            ++entry->inFlight;
        }
        ++t_deliveryDepth;
        try {
            IDAVResource* resource = make();
            entry->listener->OnObjectsChanged(VXString(), resource);
        } catch (...) {
            // The listener's failure is its own; the change it hears about stands.
        }
        --t_deliveryDepth;
        {
            std::lock_guard lock(m_Mutex);
            --entry->inFlight;
        }
        m_idle.notify_all();
    }
}

}  // namespace Vixora::HostKit
