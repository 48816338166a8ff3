// The long-polling change feed of one local subscriber at one remote device.
#include "refcore/lan/RemoteChangeFeed.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "core/VXCoreException.h"
#include "refcore/ThreadReaper.h"
#include "refcore/http/RemoteDevice.h"

namespace Vixora::RefCore {

using Core::ErrorCode;
using Core::VXCoreException;

// Shared by the feed and its polling thread, which may outlive the feed by one poll.
struct RemoteChangeFeed::State {
    State(std::string address, std::uint16_t port, std::string fingerprint,
          std::u16string subscriber, Deliver handOver)
        : remote(std::move(address), port, kPollWait + std::chrono::seconds(10),
                 std::move(fingerprint)),
          subscriberId(std::move(subscriber)),
          deliver(std::move(handOver)) {}

    RemoteDevice remote;
    const std::u16string subscriberId;
    const Deliver deliver;

    std::mutex m_Mutex;  // guards urls and stopped; never held while a change is delivered
    std::condition_variable_any m_Wake;
    std::vector<std::u16string> urls;  // subscribed services, each once
    bool stopped = false;  // set by the feed's destructor: nothing is delivered after it
};

RemoteChangeFeed::RemoteChangeFeed(std::string address, std::uint16_t port, std::string fingerprint,
                                   std::u16string subscriberId, Deliver deliver)
    : m_state(std::make_shared<State>(std::move(address), port, std::move(fingerprint),
                                      std::move(subscriberId), std::move(deliver))) {
    m_thread = std::jthread([state = m_state](std::stop_token stop) { Run(state, stop); });
}

RemoteChangeFeed::~RemoteChangeFeed() {
    {
        std::lock_guard lock(m_state->m_Mutex);
        m_state->stopped = true;
    }
    m_thread.request_stop();
    m_state->m_Wake.notify_all();
    // The thread may be inside a poll that waits for the server: it ends by itself, and the
    // reaper joins it later, so that stopping a device never waits for a remote machine.
    ThreadReaper::Instance().Adopt(std::move(m_thread));
}

void RemoteChangeFeed::Add(const std::u16string& serviceUrl) {
    m_state->remote.Subscribe(serviceUrl, m_state->subscriberId);
    std::lock_guard lock(m_state->m_Mutex);
    if (std::find(m_state->urls.begin(), m_state->urls.end(), serviceUrl) == m_state->urls.end()) {
        m_state->urls.push_back(serviceUrl);
    }
    m_state->m_Wake.notify_all();
}

bool RemoteChangeFeed::Remove(const std::u16string& serviceUrl) {
    bool remaining = false;
    {
        std::lock_guard lock(m_state->m_Mutex);
        std::erase(m_state->urls, serviceUrl);
        remaining = !m_state->urls.empty();
    }
    try {
        m_state->remote.Unsubscribe(serviceUrl, m_state->subscriberId);
    } catch (const VXCoreException&) {
        // The device is gone or forgot the subscription: nothing is left to end.
    }
    return remaining;
}

void RemoteChangeFeed::Run(const std::shared_ptr<State>& state, std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            // Nothing to poll for until a service is added.
            std::unique_lock lock(state->m_Mutex);
            state->m_Wake.wait(lock, stop, [&] { return !state->urls.empty(); });
            if (stop.stop_requested()) {
                return;
            }
        }
        bool failed = false;
        try {
            auto changes = state->remote.PollChanges(state->subscriberId, kPollWait);
            for (const auto& change : changes) {
                {
                    std::lock_guard lock(state->m_Mutex);
                    if (state->stopped) {
                        return;
                    }
                }
                // Without the lock: the receiving device takes its own locks.
                state->deliver(change);
            }
        } catch (const VXCoreException& e) {
            failed = true;
            if (e.get_Code() == ErrorCode::NotFound) {
                // The server does not know this subscriber (any more): subscribe again.
                std::vector<std::u16string> urls;
                {
                    std::lock_guard lock(state->m_Mutex);
                    urls = state->urls;
                }
                for (const auto& url : urls) {
                    try {
                        state->remote.Subscribe(url, state->subscriberId);
                    } catch (const VXCoreException&) {
                        // Tried again after the pause.
                    }
                }
            }
        }
        if (failed) {
            std::unique_lock lock(state->m_Mutex);
            state->m_Wake.wait_for(lock, stop, kRetryPause, [] { return false; });
        }
    }
}

}  // namespace Vixora::RefCore
