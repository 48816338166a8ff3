// DAVChangeListenerRegistry: the native listeners that stand for core listeners registered with
// hosts' file services.
#pragma once

#include <cstdint>
#include <map>

#include "api/IDAVFileService.h"
#include "core/IDAVChangeListener.h"
#include "dav_host/DAVChangeListenerCppPrxy.h"
#include "platform/RecursiveMutex.h"
#include "runtime/Ref.h"

namespace Vixora::DAVHost {

// Maps each core listener to the one native listener made for it, whichever file-service proxy
// registered it; the module has one registry (Module()), shared by every DAVFileServiceNetPrxy.
//
// Ownership: the registry owns each native listener from the registration that makes it until an
// unregistration has succeeded; then the listener is destroyed, which releases the core listener.
// A failed native unregistration keeps the entry and its listener: the core listener still counts
// as registered, and a later unregistration tries again with the same, still living, listener.
//
// Locking: m_Mutex guards m_listeners and is held only to read or change it, never across a call
// of a host's service, so a service may call back into the registry from inside its own
// registration or unregistration, on any thread.
//
// One native call per core listener at a time: the thread that makes a service's Register or
// Unregister call for a listener is its entry's driver until the call returns. A request for the
// same core listener that arrives meanwhile (from another thread or from inside the service's
// call) is recorded and returns at once, and the driver carries it out when its call has returned,
// through the service of the proxy the request came through. So a service sees a listener's
// unregistration only after its registration has returned, and no listener is destroyed while a
// service call still uses it. Only the last request counts: an unregistration cancels a
// registration waiting behind the call under way, and the other way round. Requests carried out
// for another thread report no failure (their caller has returned); what they leave behind follows
// the rules above.
class DAVChangeListenerRegistry {
public:
    DAVChangeListenerRegistry();
    // Drops the entries left without unregistering or destroying their listeners: at module
    // unload the services that hold them, and the core with its listeners, may be gone already.
    ~DAVChangeListenerRegistry();

    DAVChangeListenerRegistry(const DAVChangeListenerRegistry&) = delete;
    DAVChangeListenerRegistry& operator=(const DAVChangeListenerRegistry&) = delete;

    // The module's registry: created empty on first use, emptied at unload.
    static DAVChangeListenerRegistry& Module();

    // Makes a native listener for `listener` and registers it with `service`, unless the core
    // listener has one already (then nothing happens). A failure of the service's registration
    // passes as thrown, and the entry stays. A null listener raises NullReferenceException.
    void Register(const vxrt::Ref<Core::IDAVChangeListener>& listener, IDAVFileService& service);
    // Unregisters the native listener of `listener` from `service` and destroys it; nothing
    // happens for a core listener without one. A failure of the service's unregistration passes
    // as thrown, and the entry stays. A null listener raises NullReferenceException.
    void Unregister(const vxrt::Ref<Core::IDAVChangeListener>& listener, IDAVFileService& service);

private:
    enum class Call { None, Register, Unregister };

    struct Entry {
        DAVChangeListenerCppPrxy* listener;  // owned
        Call call;                           // the service call under way on `listener`, if any
        Call next;                           // the request waiting for that call, if any
        IDAVFileService* nextService;        // the service of the waiting request
    };

    // The core listener's identity: the address of the object, which lives at least as long as
    // its entry, since the entry's native listener holds it.
    static std::int64_t KeyOf(const vxrt::Ref<Core::IDAVChangeListener>& listener);
    // A new native listener for `listener`, entered under `key` with its registration under way.
    // Called with m_Mutex held; a failure enters nothing.
    DAVChangeListenerCppPrxy* Insert(std::int64_t key,
                                     const vxrt::Ref<Core::IDAVChangeListener>& listener);

    // Makes `call` on `service` for the entry of `key`, whose driver the calling thread is, then
    // carries out the requests that arrived meanwhile. Rethrows the failure of the first call.
    void Drive(std::int64_t key, Call call, DAVChangeListenerCppPrxy* listener,
               IDAVFileService* service);

    Platform::RecursiveMutex m_Mutex;
    std::map<std::int64_t, Entry> m_listeners;
};

}  // namespace Vixora::DAVHost
