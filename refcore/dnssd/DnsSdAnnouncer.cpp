// The announcer through Avahi's client library (loaded at run time) and its threaded event loop.
#include "refcore/dnssd/DnsSdAnnouncer.h"

#include <arpa/inet.h>
#include <sys/time.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "refcore/dnssd/AvahiLibrary.h"

namespace Vixora::RefCore {

namespace {

// Labels of DNS names, and so service instance names, are at most 63 bytes.
constexpr std::size_t kMaxNameBytes = 63;
// A TXT string is at most 255 bytes, its key and '=' included.
constexpr std::size_t kMaxTxtBytes = 255;
// After a lost connection to the daemon or the bus, a new client is made after this long.
constexpr int kReconnectSeconds = 2;
// Collisions are resolved by renaming; a daemon that refuses every name is given up after this
// many names, rather than renaming for ever.
constexpr int kMaxRenames = 50;

bool EnabledByEnvironment() {
    const char* value = std::getenv("VX_DNSSD");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

bool IsLoopback(const std::string& address) {
    if (address == "localhost") {
        return true;
    }
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
        return bytes[0] == 127;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
        static constexpr std::array<unsigned char, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0,
                                                                  0, 0, 0, 0, 0, 0, 0, 1};
        return bytes == kLoopback6;
    }
    return false;
}

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string InstanceName(const DnsSdAnnouncer::Share& share, std::size_t ordinal) {
    const std::string base = share.name.empty() ? share.deviceId : share.name;
    const std::string suffix =
        ordinal == 0 ? std::string() : " (" + std::to_string(ordinal + 1) + ")";
    return CutUtf8(base, kMaxNameBytes - suffix.size()) + suffix;
}

}  // namespace

// Everything below `poll` is touched only on Avahi's event thread (every callback runs there
// with the loop's lock held), before that thread starts, or after it stopped; `establishedMutex`
// guards `established` alone, which EstablishedNames reads from other threads. No Avahi call is
// made under it.
struct DnsSdAnnouncer::Impl {
    const AvahiLibrary* lib = nullptr;
    std::vector<Share> shares;
    std::vector<std::string> names;  // one per share, renamed on collisions
    int renames = 0;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;  // the client's; freed with it
    bool reconnectPending = false;     // a timer will make a new client

    mutable std::mutex establishedMutex;
    std::vector<std::string> established;

    void SetEstablished(std::vector<std::string> now) {
        std::lock_guard lock(establishedMutex);
        established = std::move(now);
    }

    // Registers every share with the daemon that `c` is connected to, in one entry group.
    void Register(AvahiClient* c) {
        if (group == nullptr) {
            group = lib->groupNew(c, &Impl::OnGroup, this);
            if (group == nullptr) {
                return;  // the daemon refused a group: nothing is announced
            }
        } else {
            lib->groupReset(group);
        }
        for (std::size_t i = 0; i < shares.size(); ++i) {
            const Share& share = shares[i];
            AvahiStringList* txt = nullptr;
            const std::string path = "path=" + share.path;
            const std::string id = "deviceid=" + share.deviceId;
            for (const std::string* entry : {&path, &id}) {
                if (entry->size() <= kMaxTxtBytes) {
                    txt = lib->stringListAdd(txt, entry->c_str());
                }
            }
            const int result = lib->groupAddService(
                group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags{}, names[i].c_str(),
                share.encrypted ? kEncryptedServiceType : kServiceType, nullptr, nullptr,
                share.port, txt);
            lib->stringListFree(txt);
            if (result == AVAHI_ERR_COLLISION && Rename()) {
                Register(c);
                return;
            }
            if (result < 0) {
                lib->groupReset(group);
                return;
            }
        }
        lib->groupCommit(group);
    }

    // Takes the next alternative of every name ("NAME #2", "NAME #3", ...); false once the
    // renames are used up.
    bool Rename() {
        if (++renames > kMaxRenames) {
            return false;
        }
        for (auto& name : names) {
            char* next = lib->alternativeServiceName(name.c_str());
            if (next == nullptr) {
                return false;
            }
            name = next;
            lib->free(next);
        }
        return true;
    }

    static void OnGroup(AvahiEntryGroup* g, AvahiEntryGroupState state, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        switch (state) {
            case AVAHI_ENTRY_GROUP_ESTABLISHED:
                self->SetEstablished(self->names);
                break;
            case AVAHI_ENTRY_GROUP_COLLISION:
                // Another host holds a name: the daemon withdrew the group; try the next names.
                self->SetEstablished({});
                if (self->Rename()) {
                    self->Register(self->lib->groupGetClient(g));
                }
                break;
            default:
                self->SetEstablished({});
                break;
        }
    }

    static void OnClient(AvahiClient* c, AvahiClientState state, void* userdata) {
        // May run inside avahi_client_new, before `client` is set: use `c`.
        auto* self = static_cast<Impl*>(userdata);
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                self->Register(c);
                break;
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                // The daemon's host name is being (re)registered: the services wait for it and
                // are registered again once it runs.
                self->SetEstablished({});
                if (self->group != nullptr) {
                    self->lib->groupReset(self->group);
                }
                break;
            case AVAHI_CLIENT_FAILURE: {
                // The daemon or the bus went away. The client cannot be freed inside its own
                // callback: a timer makes a new one.
                self->SetEstablished({});
                self->group = nullptr;
                self->ScheduleReconnect();
                break;
            }
            case AVAHI_CLIENT_CONNECTING:
                break;
        }
    }

    void ScheduleReconnect() {
        if (reconnectPending) {
            return;
        }
        reconnectPending = true;
        const AvahiPoll* api = lib->threadedPollGet(poll);
        timeval when{};
        gettimeofday(&when, nullptr);
        when.tv_sec += kReconnectSeconds;
        // Freed in its callback, or with the loop.
        api->timeout_new(api, &when, &Impl::OnReconnect, this);
    }

    static void OnReconnect(AvahiTimeout* timeout, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        const AvahiPoll* api = self->lib->threadedPollGet(self->poll);
        api->timeout_free(timeout);
        self->reconnectPending = false;
        if (self->client != nullptr) {
            self->lib->clientFree(self->client);  // frees its group too
            self->client = nullptr;
            self->group = nullptr;
        }
        int error = 0;
        self->client =
            self->lib->clientNew(api, AVAHI_CLIENT_NO_FAIL, &Impl::OnClient, self, &error);
        if (self->client == nullptr) {
            self->ScheduleReconnect();  // no bus yet
        }
    }
};

DnsSdAnnouncer::DnsSdAnnouncer(const std::string& address, std::vector<Share> shares)
    : m_impl(std::make_unique<Impl>()) {
    if (shares.empty() || !EnabledByEnvironment() || IsLoopback(address)) {
        return;
    }
    Impl& impl = *m_impl;
    impl.lib = AvahiLibrary::Get();
    if (impl.lib == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < shares.size(); ++i) {
        impl.names.push_back(InstanceName(shares[i], i));
    }
    impl.shares = std::move(shares);
    impl.poll = impl.lib->threadedPollNew();
    if (impl.poll == nullptr) {
        return;
    }
    // With NO_FAIL the client waits for a daemon that is not (yet) there; it fails only when
    // the system bus cannot be reached, and then nothing more is tried.
    int error = 0;
    impl.client = impl.lib->clientNew(impl.lib->threadedPollGet(impl.poll), AVAHI_CLIENT_NO_FAIL,
                                      &Impl::OnClient, &impl, &error);
    if (impl.client == nullptr || impl.lib->threadedPollStart(impl.poll) < 0) {
        if (impl.client != nullptr) {
            impl.lib->clientFree(impl.client);
            impl.client = nullptr;
        }
        impl.lib->threadedPollFree(impl.poll);
        impl.poll = nullptr;
        impl.group = nullptr;
        impl.SetEstablished({});
    }
}

DnsSdAnnouncer::~DnsSdAnnouncer() {
    Impl& impl = *m_impl;
    if (impl.poll == nullptr) {
        return;
    }
    // The order Avahi prescribes: end the loop's thread, then free the client (its entry group
    // goes with it, and the daemon withdraws the shares), then the loop.
    impl.lib->threadedPollStop(impl.poll);
    if (impl.client != nullptr) {
        impl.lib->clientFree(impl.client);
    }
    impl.lib->threadedPollFree(impl.poll);
}

std::vector<std::string> DnsSdAnnouncer::EstablishedNames() const {
    std::lock_guard lock(m_impl->establishedMutex);
    return m_impl->established;
}

}  // namespace Vixora::RefCore
