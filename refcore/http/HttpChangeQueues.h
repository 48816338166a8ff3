// The change reports waiting for the devices that subscribed over HTTP, until they poll for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "refcore/DAVRecords.h"

namespace Vixora::RefCore {

// One bounded queue per subscriber that reached the device over HTTP. A device of another process
// cannot be called back, so the serving device keeps its changes here and the subscriber fetches
// them with long polls. Plain values only, no sockets: built in every configuration.
//
// Bounds: at most kMaxQueued changes per subscriber (the oldest go first and are counted as
// dropped, so the poller learns that it missed some); a subscriber not polled for the idle limit
// is expired (TakeExpired hands its subscriptions to whoever ends them); at most kMaxWaiting polls
// wait at once; at most kMaxSubscribers subscribers are kept.
//
// Threads: every member may be called on any thread. m_Mutex guards everything; it is never held
// while anything outside this class is called.
class HttpChangeQueues {
public:
    static constexpr std::size_t kMaxQueued = 256;
    static constexpr std::size_t kMaxWaiting = 32;
    static constexpr std::size_t kMaxSubscribers = 1024;
    static constexpr std::chrono::milliseconds kMaxWait{20'000};
    static constexpr std::chrono::milliseconds kIdleLimit{60'000};

    explicit HttpChangeQueues(std::chrono::milliseconds idleLimit = kIdleLimit);
    HttpChangeQueues(const HttpChangeQueues&) = delete;
    HttpChangeQueues& operator=(const HttpChangeQueues&) = delete;

    // Records that `subscriberId` subscribed to the service this device serves at `ownUrl`,
    // naming it `clientUrl` (the polls report the service under that name). Counts as a poll.
    // False, and nothing kept, for a new subscriber beyond kMaxSubscribers.
    bool Add(const std::u16string& subscriberId, const std::u16string& ownUrl,
             const std::u16string& clientUrl);
    // Ends that subscription; the subscriber's queue goes with its last subscription.
    void Remove(const std::u16string& subscriberId, const std::u16string& ownUrl);
    // Queues a change for `subscriberId` when it is a subscriber of this kind (true); false for
    // any other id, which the device reaches in another way. A subscriber past its idle limit
    // gets nothing queued.
    bool Queue(const std::u16string& subscriberId, const ChangeRecord& change);

    enum class PollResult { Changes, UnknownSubscriber, TooManyWaiting, Closed };
    struct Polled {
        PollResult result = PollResult::Changes;
        std::vector<ChangeRecord> changes;  // oldest first, each named as its subscriber named it
        std::size_t dropped = 0;            // changes lost to the bound since the last poll
    };
    // Takes what is queued for `subscriberId`, waiting up to `wait` (at most kMaxWait) for the
    // first change when there is none.
    Polled Poll(const std::u16string& subscriberId, std::chrono::milliseconds wait);

    // Removes the subscribers past their idle limit and returns their subscriptions as
    // (subscriber id, own service URL), for the device to end.
    std::vector<std::pair<std::u16string, std::u16string>> TakeExpired();

    // How many polls wait now.
    std::size_t WaitingPolls();

    // Ends every wait at once; later polls answer Closed and nothing more is queued.
    void Close();

private:
    using Clock = std::chrono::steady_clock;
    struct Subscriber {
        std::map<std::u16string, std::u16string> services;  // own URL -> the client's name
        std::vector<ChangeRecord> queued;
        std::size_t dropped = 0;
        Clock::time_point lastPoll;
        int waiting = 0;  // polls of this subscriber waiting now (they keep it from expiring)
    };
    bool ExpiredLocked(const Subscriber& s, Clock::time_point now) const;

    const std::chrono::milliseconds m_idleLimit;
    std::mutex m_Mutex;
    std::condition_variable m_changed;                   // notified on Queue, Remove and Close
    std::map<std::u16string, Subscriber> m_subscribers;  // guarded by m_Mutex
    std::size_t m_waiting = 0;                           // guarded by m_Mutex
    bool m_closed = false;                               // guarded by m_Mutex
};

}  // namespace Vixora::RefCore
