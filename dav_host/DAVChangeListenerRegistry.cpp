// DAVChangeListenerRegistry: registration and unregistration of core listeners with hosts' file
// services, one service call per core listener at a time.
#include "dav_host/DAVChangeListenerRegistry.h"

#include <exception>
#include <memory>
#include <utility>

#include "runtime/Throw.h"

namespace Vixora::DAVHost {

DAVChangeListenerRegistry::DAVChangeListenerRegistry() = default;

// The map holds plain pointers: dropping it ends no listener.
DAVChangeListenerRegistry::~DAVChangeListenerRegistry() = default;

DAVChangeListenerRegistry& DAVChangeListenerRegistry::Module() {
    static DAVChangeListenerRegistry mDevicesChangeListeners;
    return mDevicesChangeListeners;
}

std::int64_t DAVChangeListenerRegistry::KeyOf(const vxrt::Ref<Core::IDAVChangeListener>& listener) {
    if (listener.IsNull()) {
        vxrt::ThrowNullReference();
    }
    const void* object = dynamic_cast<const void*>(listener.Get());
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(object));
}

DAVChangeListenerCppPrxy* DAVChangeListenerRegistry::Insert(
    std::int64_t key, const vxrt::Ref<Core::IDAVChangeListener>& listener) {
    auto made = std::make_unique<DAVChangeListenerCppPrxy>(listener);
    m_listeners.emplace(key, Entry{made.get(), Call::Register, Call::None, nullptr});
    return made.release();
}

void DAVChangeListenerRegistry::Register(const vxrt::Ref<Core::IDAVChangeListener>& listener,
                                         IDAVFileService& service) {
    const std::int64_t key = KeyOf(listener);
    DAVChangeListenerCppPrxy* made = nullptr;
    {
        Platform::MutexGuard guard(m_Mutex);
        const auto found = m_listeners.find(key);
        if (found != m_listeners.end()) {
            Entry& entry = found->second;
            if (entry.call == Call::Unregister) {
                // Registered again once the unregistration under way is done.
                entry.next = Call::Register;
                entry.nextService = &service;
            } else {
                // Registered, or will be when the registration under way returns; an
                // unregistration that waited for it is cancelled.
                entry.next = Call::None;
            }
            return;
        }
        made = Insert(key, listener);
    }
    Drive(key, Call::Register, made, &service);
}

void DAVChangeListenerRegistry::Unregister(const vxrt::Ref<Core::IDAVChangeListener>& listener,
                                           IDAVFileService& service) {
    const std::int64_t key = KeyOf(listener);
    DAVChangeListenerCppPrxy* registered = nullptr;
    {
        Platform::MutexGuard guard(m_Mutex);
        const auto found = m_listeners.find(key);
        if (found == m_listeners.end()) {
            return;
        }
        Entry& entry = found->second;
        switch (entry.call) {
            case Call::None:
                entry.call = Call::Unregister;
                registered = entry.listener;
                break;
            case Call::Register:
                // Unregistered once the registration under way has returned.
                entry.next = Call::Unregister;
                entry.nextService = &service;
                return;
            case Call::Unregister:
                // Under way already; a registration that waited for it is cancelled.
                entry.next = Call::None;
                return;
        }
    }
    Drive(key, Call::Unregister, registered, &service);
}

void DAVChangeListenerRegistry::Drive(std::int64_t key, Call call,
                                      DAVChangeListenerCppPrxy* listener,
                                      IDAVFileService* service) {
    std::exception_ptr failure;
    bool own = true;
    while (call != Call::None) {
        bool succeeded = true;
        try {
            if (call == Call::Register) {
                service->RegisterDAVChangeListener(listener);
            } else {
                service->UnregisterDAVChangeListener(listener);
            }
        } catch (...) {
            succeeded = false;
            if (own) {
                failure = std::current_exception();
            }
        }
        own = false;

        std::unique_ptr<DAVChangeListenerCppPrxy> retired;  // destroyed outside the lock
        {
            Platform::MutexGuard guard(m_Mutex);
            // While a call is under way only its driver removes the entry.
            const auto found = m_listeners.find(key);
            Entry& entry = found->second;
            Call next = std::exchange(entry.next, Call::None);
            IDAVFileService* const nextService = std::exchange(entry.nextService, nullptr);
            if (call == Call::Unregister && succeeded) {
                retired.reset(entry.listener);
                m_listeners.erase(found);
                if (next == Call::Register) {
                    try {
                        listener = Insert(key, retired->CoreListener());
                    } catch (...) {
                        next = Call::None;  // for another thread: nobody to report to
                    }
                }
            } else if (call == Call::Register && next == Call::Unregister) {
                // Whether or not the registration succeeded, the listener goes as it would
                // have gone had the unregistration come after it.
                entry.call = Call::Unregister;
            } else {
                // Registered; or still registered after a failed unregistration, so a
                // registration that waited has nothing left to do.
                entry.call = Call::None;
                next = Call::None;
            }
            call = next;
            service = nextService;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace Vixora::DAVHost
