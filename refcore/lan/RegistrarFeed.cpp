// The polling of one master registrar's listing on behalf of one registered local device.
#include "refcore/lan/RegistrarFeed.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/VXCoreException.h"
#include "refcore/ThreadReaper.h"
#include "refcore/http/DeviceWire.h"
#include "refcore/http/RemoteDevice.h"

namespace Vixora::RefCore {

using Core::ErrorCode;
using Core::VXCoreException;

// Shared by the feed and its polling thread, which may outlive the feed by one poll.
struct RegistrarFeed::State {
    State(std::string host, std::uint16_t port, std::u16string user, std::u16string pass,
          Own ownRecord, Deliver handOver, Forgotten forget)
        : registrar(std::move(host), port, kPollTimeout),
          userName(std::move(user)),
          password(std::move(pass)),
          own(std::move(ownRecord)),
          deliver(std::move(handOver)),
          forgotten(std::move(forget)) {}

    RemoteDevice registrar;
    const std::u16string userName;
    const std::u16string password;
    const Own own;
    const Deliver deliver;
    const Forgotten forgotten;

    std::mutex m_Mutex;  // guards woken; never held while a callback runs
    std::condition_variable_any m_Wake;
    bool woken = false;

    // Held while a callback runs and while the feed's destructor marks it stopped, so that no
    // callback runs once the destructor returned. Recursive: a callback may destroy the feed.
    std::recursive_mutex m_callbackMutex;
    bool stopped = false;  // guarded by m_callbackMutex

    // Runs `call` unless the feed was destroyed; false when it was.
    template <class Call>
    bool Unless(Call&& call) {
        std::lock_guard lock(m_callbackMutex);
        if (stopped) {
            return false;
        }
        call();
        return true;
    }
};

RegistrarFeed::RegistrarFeed(std::string host, std::uint16_t port, std::u16string userName,
                             std::u16string password, Own own, Deliver deliver, Forgotten forgotten)
    : m_state(std::make_shared<State>(std::move(host), port, std::move(userName),
                                      std::move(password), std::move(own), std::move(deliver),
                                      std::move(forgotten))) {
    m_thread = std::jthread([state = m_state](std::stop_token stop) { Run(state, stop); });
}

RegistrarFeed::~RegistrarFeed() {
    m_thread.request_stop();
    m_state->m_Wake.notify_all();
    {
        // Waits for a callback under way on the polling thread (the caller holds no lock that
        // a callback takes); on that thread itself, the lock is already held.
        std::lock_guard lock(m_state->m_callbackMutex);
        m_state->stopped = true;
    }
    // A poll under way ends by itself (within kPollTimeout); the feed may also be destroyed on
    // its own thread, from a callback. Either way the reaper joins the thread later.
    ThreadReaper::Instance().Adopt(std::move(m_thread));
}

void RegistrarFeed::Wake() {
    {
        std::lock_guard lock(m_state->m_Mutex);
        m_state->woken = true;
    }
    m_state->m_Wake.notify_all();
}

void RegistrarFeed::Run(const std::shared_ptr<State>& state, std::stop_token stop) {
    std::chrono::milliseconds interval = kFirstInterval;
    int missed = 0;
    while (!stop.stop_requested()) {
        {
            std::lock_guard lock(state->m_Mutex);
            state->woken = false;
        }
        std::optional<DeviceRecord> self;
        if (!state->Unless([&] { self = state->own(); }) || !self || stop.stop_requested()) {
            return;
        }
        try {
            auto listing = state->registrar.PollListing(state->userName, state->password, *self);
            interval = std::chrono::milliseconds(std::clamp(listing.intervalMs,
                                                            DeviceWire::kMinListingIntervalMs,
                                                            DeviceWire::kMaxListingIntervalMs));
            missed = 0;
            if (!state->Unless([&] { state->deliver(listing); })) {
                return;
            }
        } catch (const VXCoreException& e) {
            const auto code = e.get_Code();
            if (code == ErrorCode::NotFound || code == ErrorCode::AuthenticationFailed ||
                code == ErrorCode::AccessDenied) {
                state->Unless([&] { state->forgotten(); });
                return;
            }
            // Unreachable, or an answer that makes no sense: the registrar may come back.
            if (++missed == kMissedPolls && !state->Unless([&] { state->deliver(std::nullopt); })) {
                return;
            }
        }
        std::unique_lock lock(state->m_Mutex);
        state->m_Wake.wait_for(lock, stop, interval, [&] { return state->woken; });
    }
}

}  // namespace Vixora::RefCore
