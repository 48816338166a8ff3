// The change queues of HTTP subscribers: their bound, the long poll, expiry and closing.
#include <gtest/gtest.h>

#include <thread>

#include "refcore/http/HttpChangeQueues.h"

namespace Vixora::RefCore {
namespace {

using namespace std::chrono_literals;
using Result = HttpChangeQueues::PollResult;

// The resource URI cycles through /a to /z, and utcResponseTime carries n as text, so a polled
// change shows the order in which it was queued.
ChangeRecord Change(const std::u16string& url, int n) {
    ResourceRecord r;
    r.uri = u"/" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26));
    const std::string number = std::to_string(n);
    r.utcResponseTime = std::u16string(number.begin(), number.end());
    return ChangeRecord{u"serving", url, u"reported", r};
}

TEST(ChangeQueues, AFullQueueDropsTheOldestAndSaysHowMany) {
    HttpChangeQueues queues;
    // Add takes the subscriber, the service that queued changes must match ("own") and the name
    // the changes are reported under ("named").
    queues.Add(u"far", u"own", u"named");
    // With 44 more than the bound, changes 0 to 43 are dropped, so the oldest change kept carries
    // "44".
    const int total = static_cast<int>(HttpChangeQueues::kMaxQueued) + 44;
    for (int i = 0; i < total; ++i) {
        ASSERT_TRUE(queues.Queue(u"far", Change(u"own", i)));
    }
    // A zero wait returns at once with whatever is queued.
    auto polled = queues.Poll(u"far", 0ms);
    EXPECT_EQ(polled.result, Result::Changes);
    ASSERT_EQ(polled.changes.size(), HttpChangeQueues::kMaxQueued);
    EXPECT_EQ(polled.dropped, 44u);
    EXPECT_EQ(*polled.changes.front().resource->utcResponseTime, u"44");
    // Each change names the service as its subscriber named it.
    EXPECT_EQ(polled.changes.front().serviceUrl, u"named");
    // What was taken is gone, and so is the count.
    polled = queues.Poll(u"far", 0ms);
    EXPECT_TRUE(polled.changes.empty());
    EXPECT_EQ(polled.dropped, 0u);
}

TEST(ChangeQueues, SubscribersAreBoundedButAKnownOneMayAddServices) {
    HttpChangeQueues queues;
    // Fills the table to kMaxSubscribers. A new id is then refused and stays unknown, but a known
    // id may still add a service, because that adds no subscriber.
    for (std::size_t i = 0; i < HttpChangeQueues::kMaxSubscribers; ++i) {
        const std::string id = "s" + std::to_string(i);
        ASSERT_TRUE(queues.Add(std::u16string(id.begin(), id.end()), u"own", u"named"));
    }
    EXPECT_FALSE(queues.Add(u"one-more", u"own", u"named"));
    EXPECT_EQ(queues.Poll(u"one-more", 0ms).result, Result::UnknownSubscriber);
    EXPECT_TRUE(queues.Add(u"s0", u"other", u"named"));
}

TEST(ChangeQueues, OnlySubscribersOfThisKindAndServiceGetChanges) {
    HttpChangeQueues queues;
    queues.Add(u"far", u"own", u"named");
    // Queue reports false when the id is not subscribed ("near") or has not subscribed to the
    // change's service ("other").
    EXPECT_FALSE(queues.Queue(u"near", Change(u"own", 0)));
    EXPECT_FALSE(queues.Queue(u"far", Change(u"other", 0)));
    EXPECT_EQ(queues.Poll(u"near", 0ms).result, Result::UnknownSubscriber);
    // Removing the only service of "far" removes the subscriber as well.
    queues.Remove(u"far", u"own");
    EXPECT_FALSE(queues.Queue(u"far", Change(u"own", 0)));
    EXPECT_EQ(queues.Poll(u"far", 0ms).result, Result::UnknownSubscriber);
}

TEST(ChangeQueues, AWaitingPollReturnsWithTheFirstChange) {
    HttpChangeQueues queues;
    queues.Add(u"far", u"own", u"named");
    std::thread reporter([&] {
        std::this_thread::sleep_for(50ms);
        queues.Queue(u"far", Change(u"own", 1));
    });
    // Far below the wait: the poll ends with the change, not at its deadline.
    auto polled = queues.Poll(u"far", 20s);
    reporter.join();
    EXPECT_EQ(polled.result, Result::Changes);
    EXPECT_EQ(polled.changes.size(), 1u);
}

TEST(ChangeQueues, ClosingEndsEveryWaitingPoll) {
    HttpChangeQueues queues;
    queues.Add(u"far", u"own", u"named");
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        queues.Close();
    });
    // After Close, a new poll also returns Closed at once instead of waiting its 20 s.
    EXPECT_EQ(queues.Poll(u"far", 20s).result, Result::Closed);
    closer.join();
    EXPECT_EQ(queues.Poll(u"far", 20s).result, Result::Closed);
}

TEST(ChangeQueues, ASubscriberThatStopsPollingExpiresWithItsSubscriptions) {
    // An expiry of zero makes each subscriber expire as soon as any time passes, and the 5 ms
    // sleep ensures that some does.
    HttpChangeQueues queues(0ms);
    queues.Add(u"far", u"one", u"1");
    queues.Add(u"far", u"two", u"2");
    std::this_thread::sleep_for(5ms);
    // An expired subscriber's changes are counted as dropped, not kept.
    EXPECT_TRUE(queues.Queue(u"far", Change(u"one", 0)));
    // Each expired (subscriber, service) pair is handed out once and removed, so a second call is
    // empty and the subscriber becomes unknown.
    auto expired = queues.TakeExpired();
    EXPECT_EQ(expired, (std::vector<std::pair<std::u16string, std::u16string>>{{u"far", u"one"},
                                                                               {u"far", u"two"}}));
    EXPECT_TRUE(queues.TakeExpired().empty());
    EXPECT_EQ(queues.Poll(u"far", 0ms).result, Result::UnknownSubscriber);
}

TEST(ChangeQueues, WaitingPollsAreBounded) {
    HttpChangeQueues queues;
    const auto n = HttpChangeQueues::kMaxWaiting;
    // Registers kMaxWaiting + 1 subscribers named sA, sB and so on; the first n hold 20 s polls
    // and the last one tests the bound.
    for (std::size_t i = 0; i <= n; ++i) {
        queues.Add(u"s" + std::u16string(1, static_cast<char16_t>(u'A' + i)), u"own", u"named");
    }
    std::vector<std::thread> waiting;
    std::atomic<int> ended{0};
    for (std::size_t i = 0; i < n; ++i) {
        waiting.emplace_back([&, i] {
            queues.Poll(u"s" + std::u16string(1, static_cast<char16_t>(u'A' + i)), 20s);
            ++ended;
        });
    }
    const std::u16string last = u"s" + std::u16string(1, static_cast<char16_t>(u'A' + n));
    // The pollers start in their own time.
    for (int tries = 0; tries < 2000 && queues.WaitingPolls() < n; ++tries) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(queues.WaitingPolls(), n);
    EXPECT_EQ(queues.Poll(last, 20s).result, Result::TooManyWaiting);
    // A poll that need not wait is answered all the same.
    EXPECT_EQ(queues.Poll(last, 0ms).result, Result::Changes);
    // The refused poll did not wake any of the held polls.
    EXPECT_EQ(ended.load(), 0);
    // Close ends the held polls, so the joins finish long before their 20 s waits.
    queues.Close();
    for (auto& t : waiting) {
        t.join();
    }
}

}  // namespace
}  // namespace Vixora::RefCore
