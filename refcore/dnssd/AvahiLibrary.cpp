// Loads Avahi's client library with dlopen and resolves the functions the announcer calls.
#include "refcore/dnssd/AvahiLibrary.h"

#include <dlfcn.h>

#include <memory>

namespace Vixora::RefCore {

namespace {

template <typename F>
bool Bind(void* handle, const char* name, F& into) {
    // dlsym searches the library and the libraries it depends on (libavahi-common has the
    // poll, string list and name functions).
    into = reinterpret_cast<F>(dlsym(handle, name));
    return into != nullptr;
}

}  // namespace

bool AvahiLibrary::Resolve(void* handle) {
    return Bind(handle, "avahi_threaded_poll_new", threadedPollNew) &&
           Bind(handle, "avahi_threaded_poll_get", threadedPollGet) &&
           Bind(handle, "avahi_threaded_poll_start", threadedPollStart) &&
           Bind(handle, "avahi_threaded_poll_stop", threadedPollStop) &&
           Bind(handle, "avahi_threaded_poll_free", threadedPollFree) &&
           Bind(handle, "avahi_threaded_poll_lock", threadedPollLock) &&
           Bind(handle, "avahi_threaded_poll_unlock", threadedPollUnlock) &&
           Bind(handle, "avahi_client_new", clientNew) &&
           Bind(handle, "avahi_client_free", clientFree) &&
           Bind(handle, "avahi_client_errno", clientErrno) &&
           Bind(handle, "avahi_entry_group_new", groupNew) &&
           Bind(handle, "avahi_entry_group_free", groupFree) &&
           Bind(handle, "avahi_entry_group_reset", groupReset) &&
           Bind(handle, "avahi_entry_group_commit", groupCommit) &&
           Bind(handle, "avahi_entry_group_get_client", groupGetClient) &&
           Bind(handle, "avahi_entry_group_add_service_strlst", groupAddService) &&
           Bind(handle, "avahi_string_list_add", stringListAdd) &&
           Bind(handle, "avahi_string_list_free", stringListFree) &&
           Bind(handle, "avahi_alternative_service_name", alternativeServiceName) &&
           Bind(handle, "avahi_free", free);
}

const AvahiLibrary* AvahiLibrary::Get() {
    // A magic static: the first caller loads, the others wait for it; the result stays.
    static const AvahiLibrary* const library = []() -> const AvahiLibrary* {
        void* handle = dlopen("libavahi-client.so.3", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return nullptr;
        }
        std::unique_ptr<AvahiLibrary> loaded(new AvahiLibrary());
        if (!loaded->Resolve(handle)) {
            dlclose(handle);
            return nullptr;
        }
        // Kept for the life of the process, with the handle (see the class comment).
        return loaded.release();
    }();
    return library;
}

}  // namespace Vixora::RefCore
