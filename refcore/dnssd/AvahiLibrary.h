// Avahi's client library, loaded at run time: the few functions that announcing a service needs,
// resolved by name, so that the core neither links it nor needs it installed.
#pragma once

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace Vixora::RefCore {

// The functions are typed after the declarations of Avahi's own headers (decltype), so the
// compiler checks every call; none of them is linked. Loaded once per process and never unloaded
// (D-Bus keeps process-wide state that must not go away while a thread of it could run).
class AvahiLibrary {
public:
    // The library of the process, or null when libavahi-client.so.3 is not there or lacks one of
    // the functions. Thread-safe; tried once.
    static const AvahiLibrary* Get();

    decltype(&avahi_threaded_poll_new) threadedPollNew = nullptr;
    decltype(&avahi_threaded_poll_get) threadedPollGet = nullptr;
    decltype(&avahi_threaded_poll_start) threadedPollStart = nullptr;
    decltype(&avahi_threaded_poll_stop) threadedPollStop = nullptr;
    decltype(&avahi_threaded_poll_free) threadedPollFree = nullptr;
    decltype(&avahi_threaded_poll_lock) threadedPollLock = nullptr;
    decltype(&avahi_threaded_poll_unlock) threadedPollUnlock = nullptr;
    decltype(&avahi_client_new) clientNew = nullptr;
    decltype(&avahi_client_free) clientFree = nullptr;
    decltype(&avahi_client_errno) clientErrno = nullptr;
    decltype(&avahi_entry_group_new) groupNew = nullptr;
    decltype(&avahi_entry_group_free) groupFree = nullptr;
    decltype(&avahi_entry_group_reset) groupReset = nullptr;
    decltype(&avahi_entry_group_commit) groupCommit = nullptr;
    decltype(&avahi_entry_group_get_client) groupGetClient = nullptr;
    decltype(&avahi_entry_group_add_service_strlst) groupAddService = nullptr;
    decltype(&avahi_string_list_add) stringListAdd = nullptr;
    decltype(&avahi_string_list_free) stringListFree = nullptr;
    decltype(&avahi_alternative_service_name) alternativeServiceName = nullptr;
    decltype(&avahi_free) free = nullptr;

private:
    AvahiLibrary() = default;
    // Resolves every function from `handle`; false when one is missing.
    bool Resolve(void* handle);
};

}  // namespace Vixora::RefCore
