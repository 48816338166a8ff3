// Brings one local subscriber the changes of file services of a device of another process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "refcore/DAVRecords.h"

namespace Vixora::RefCore {

// Subscribes the local device `subscriberId` at the remote device's endpoint and long-polls it
// for the changes reported to that subscriber, handing each to `deliver` on the feed's own
// thread. A dropped connection is retried; a server that forgot the subscription (it restarted,
// or dropped an idle subscriber) is subscribed again, so changes resume without the subscriber
// doing anything. Changes made while no poll was under way wait in the server's bounded queue.
//
// Threads: Add and Remove may be called from any thread; `deliver` runs on the polling thread
// with no lock held. The destructor does not wait for a poll under way: the polling thread keeps
// only shared state and ends with that poll; a change it was handing over as the feed ended may
// still be delivered, so `deliver` must tolerate a subscriber that is gone.
class RemoteChangeFeed {
public:
    using Deliver = std::function<void(const ChangeRecord&)>;

    // How long one poll waits at the server for a change, and the pause after a failed poll.
    static constexpr std::chrono::milliseconds kPollWait{2000};
    static constexpr std::chrono::milliseconds kRetryPause{500};

    // With `fingerprint`, the polls go over TLS to the device that shows that certificate.
    RemoteChangeFeed(std::string address, std::uint16_t port, std::string fingerprint,
                     std::u16string subscriberId, Deliver deliver);
    ~RemoteChangeFeed();
    RemoteChangeFeed(const RemoteChangeFeed&) = delete;
    RemoteChangeFeed& operator=(const RemoteChangeFeed&) = delete;

    // Subscribes to the service at `serviceUrl` (throws as the remote device refuses it).
    void Add(const std::u16string& serviceUrl);
    // Unsubscribes (best effort); returns whether the feed still has services.
    bool Remove(const std::u16string& serviceUrl);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state, std::stop_token stop);

    std::shared_ptr<State> m_state;
    std::jthread m_thread;
};

}  // namespace Vixora::RefCore
