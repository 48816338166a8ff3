// ChangeListenerSet: the DAV change listeners of a host file service, and delivery to them.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "api/IDAVChangeListener.h"
#include "api/IDAVResource.h"

namespace Vixora::HostKit {

// Registered listeners (each once; the listeners stay their owners'). Deliver calls each with no
// lock of this set held, so a listener may call back into the service, register or unregister,
// from its own or any other thread. Once Unregister returns, the listener is not called again
// and no call to it is in flight, except when Unregister runs inside a delivery on the same
// thread (a listener removing itself or another): then it does not wait, for the call that is
// in flight may be its own caller. Thread-safe: m_Mutex guards the list and the in-flight counts.
class ChangeListenerSet {
public:
    void Add(IDAVChangeListener* listener);
    void Remove(IDAVChangeListener* listener);
    // Calls every listener registered now with a resource from `make` (one each; the listener
    // owns it). A listener's exception is swallowed: the change it reports happened already.
    void Deliver(const std::function<IDAVResource*()>& make);

private:
    struct Entry {
        IDAVChangeListener* listener;
        int inFlight = 0;
        bool removed = false;
    };

    std::mutex m_Mutex;
    std::condition_variable m_idle;  // signalled when an in-flight count drops
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace Vixora::HostKit
