// The change reports waiting for HTTP subscribers: bounded queues and the long polls that take
// them.
#include "refcore/http/HttpChangeQueues.h"

#include <algorithm>

namespace Vixora::RefCore {

HttpChangeQueues::HttpChangeQueues(std::chrono::milliseconds idleLimit) : m_idleLimit(idleLimit) {}

// A subscriber with a waiting poll never expires. Otherwise, with a 60 s limit, a last poll 61 s
// ago expires it, and one 59 s ago does not.
bool HttpChangeQueues::ExpiredLocked(const Subscriber& s, Clock::time_point now) const {
    return s.waiting == 0 && now - s.lastPoll > m_idleLimit;
}

bool HttpChangeQueues::Add(const std::u16string& subscriberId, const std::u16string& ownUrl,
                           const std::u16string& clientUrl) {
    std::lock_guard lock(m_Mutex);
    // The cap turns away only new ids; a subscriber already kept may add services even when the
    // map is full.
    if (m_subscribers.size() >= kMaxSubscribers && m_subscribers.count(subscriberId) == 0) {
        return false;
    }
    auto& s = m_subscribers[subscriberId];
    s.services[ownUrl] = clientUrl;
    // Add counts as a poll, so a new subscriber is not expired before its first poll.
    s.lastPoll = Clock::now();
    return true;
}

void HttpChangeQueues::Remove(const std::u16string& subscriberId, const std::u16string& ownUrl) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_subscribers.find(subscriberId);
        if (it == m_subscribers.end()) {
            return;
        }
        it->second.services.erase(ownUrl);
        // Changes already queued for that service are dropped, since the subscriber no longer has
        // a name for it.
        std::erase_if(it->second.queued,
                      [&](const ChangeRecord& c) { return c.serviceUrl == ownUrl; });
        // The entry stays while a poll waits, because that poll holds an iterator to it; the poll
        // erases it itself when it ends.
        if (it->second.services.empty() && it->second.waiting == 0) {
            m_subscribers.erase(it);
        }
    }
    // A poll waiting for this subscriber ends now when its last subscription went.
    m_changed.notify_all();
}

bool HttpChangeQueues::Queue(const std::u16string& subscriberId, const ChangeRecord& change) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_subscribers.find(subscriberId);
        if (it == m_subscribers.end() || it->second.services.count(change.serviceUrl) == 0) {
            return false;
        }
        auto& s = it->second;
        // This still answers true, because the id is an HTTP subscriber. The change is only
        // counted as dropped, and TakeExpired later removes the subscriber.
        if (m_closed || ExpiredLocked(s, Clock::now())) {
            ++s.dropped;
            return true;
        }
        // At the bound the oldest change goes first. With 256 queued, a new change removes the
        // front, raises dropped by one and leaves the size at 256.
        if (s.queued.size() >= kMaxQueued) {
            s.queued.erase(s.queued.begin());
            ++s.dropped;
        }
        s.queued.push_back(change);
    }
    m_changed.notify_all();
    return true;
}

HttpChangeQueues::Polled HttpChangeQueues::Poll(const std::u16string& subscriberId,
                                                std::chrono::milliseconds wait) {
    Polled polled;
    std::unique_lock lock(m_Mutex);
    if (m_closed) {
        polled.result = PollResult::Closed;
        return polled;
    }
    auto it = m_subscribers.find(subscriberId);
    if (it == m_subscribers.end() || it->second.services.empty()) {
        polled.result = PollResult::UnknownSubscriber;
        return polled;
    }
    it->second.lastPoll = Clock::now();
    // The wait is clamped: a negative wait becomes 0 and 45 s becomes 20 s. The check below uses
    // the unclamped wait, so a wait of zero or less never blocks.
    const auto deadline = Clock::now() + std::clamp(wait, std::chrono::milliseconds(0), kMaxWait);
    if (it->second.queued.empty() && wait.count() > 0) {
        // Past the limit the poll is refused at once instead of waiting.
        if (m_waiting >= kMaxWaiting) {
            polled.result = PollResult::TooManyWaiting;
            return polled;
        }
        ++m_waiting;
        ++it->second.waiting;
        // std::map keeps its elements in place: `it` stays valid while this poll is counted in
        // `waiting`, which keeps Remove and TakeExpired from erasing the subscriber.
        m_changed.wait_until(lock, deadline, [&] {
            // Wakes on Close, on a queued change, or when Remove took the last subscription;
            // otherwise it returns at the deadline with nothing.
            return m_closed || !it->second.queued.empty() || it->second.services.empty();
        });
        --m_waiting;
        --it->second.waiting;
    }
    auto& s = it->second;
    s.lastPoll = Clock::now();
    // Each change is renamed in place from this device's URL to the name the subscriber gave that
    // service.
    for (auto& change : s.queued) {
        auto name = s.services.find(change.serviceUrl);
        if (name != s.services.end()) {
            change.serviceUrl = name->second;
        }
    }
    // The swap leaves the queue empty, and the dropped count restarts at zero for the next poll.
    polled.changes.swap(s.queued);
    polled.dropped = std::exchange(s.dropped, 0);
    // A poll woken by Close still hands over whatever changes it took, but its result is Closed.
    if (m_closed) {
        polled.result = PollResult::Closed;
    }
    // Erases the subscriber if Remove ran while this poll was waiting, since Remove left that
    // erase to the poll.
    if (s.services.empty() && s.waiting == 0) {
        m_subscribers.erase(it);
    }
    return polled;
}

std::vector<std::pair<std::u16string, std::u16string>> HttpChangeQueues::TakeExpired() {
    std::vector<std::pair<std::u16string, std::u16string>> expired;
    std::lock_guard lock(m_Mutex);
    const auto now = Clock::now();
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        if (!ExpiredLocked(it->second, now)) {
            ++it;
            continue;
        }
        // One pair is returned for each service of the expired subscriber.
        for (const auto& [own, named] : it->second.services) {
            expired.emplace_back(it->first, own);
        }
        // erase returns the next element, so the loop keeps going without reusing an erased
        // iterator.
        it = m_subscribers.erase(it);
    }
    return expired;
}

std::size_t HttpChangeQueues::WaitingPolls() {
    std::lock_guard lock(m_Mutex);
    return m_waiting;
}

void HttpChangeQueues::Close() {
    {
        std::lock_guard lock(m_Mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

}  // namespace Vixora::RefCore
