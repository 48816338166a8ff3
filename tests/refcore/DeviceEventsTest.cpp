// Device events: their order, the thread they arrive on, Stop's wait, failing and re-entrant
// listeners, and devices coming and going on many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "runtime/IDisposable.h"
#include "tests/refcore/CoreTestSupport.h"
#include "tests/refcore/Latch.h"

namespace Vixora::RefCoreTesting {
namespace {

using Core::ErrorCode;

// The numbers of the core's connection states in the recorded lines.
constexpr const char* kConnected = " 4";
constexpr const char* kDisconnected = " 2";

TEST(DeviceEvents, ADeviceAppearsConnectsChangesDisconnectsAndGoesInThatOrder) {
    const auto idA = FreshId("ev-a");
    const auto a = Utf8(idA);
    auto coreA = MakeCore(idA);
    auto coreB = MakeCore(FreshId("ev-b"));
    auto listener = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(listener);
    coreB->Start();
    coreA->Start();
    coreA->EnableMasterRole(true);
    coreA->Stop();
    const std::vector<std::string> expected = {
        "added " + a,
        "state " + a + kConnected,
        "changed " + a + " primary",
        "state " + a + kDisconnected,
        "removed " + a,
    };
    EXPECT_EQ(listener->WaitFor(expected.size()), expected);
    coreB->Stop();
}

TEST(DeviceEvents, RefreshReportsOnlyWhatChangedSinceTheLastReading) {
    const auto idA = FreshId("refreshed");
    auto coreA = MakeCore(idA);
    auto coreB = MakeCore(FreshId("refreshing"));
    auto listener = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(listener);
    coreA->Start();
    coreB->Start();
    // The in-process network reports every change at once: a refresh finds nothing new.
    coreB->RefreshDeviceList();
    coreB->Stop();
    const auto a = Utf8(idA);
    EXPECT_EQ(listener->Lines(),
              (std::vector<std::string>{"added " + a, "state " + a + kConnected,
                                        "state " + a + kDisconnected, "removed " + a}));
    coreA->Stop();
}

TEST(DeviceEvents, AListenerAddedLaterHearsNothingOfWhatHappenedBefore) {
    const auto idA = FreshId("earlier");
    auto coreA = MakeCore(idA);
    auto coreB = MakeCore(FreshId("late-listening"));
    coreA->Start();
    coreB->Start();  // queues "added" and "connected" for A
    auto late = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(late);
    coreA->Stop();
    coreB->Stop();
    const auto a = Utf8(idA);
    EXPECT_EQ(late->Lines(),
              (std::vector<std::string>{"state " + a + kDisconnected, "removed " + a}));
}

TEST(DeviceEvents, StopReturnsOnlyOnceItsOwnEventsAreDelivered) {
    const auto idA = FreshId("seen");
    auto coreA = MakeCore(idA);
    auto coreB = MakeCore(FreshId("stopping"));
    auto listener = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(listener);
    coreA->Start();
    coreB->Start();
    coreB->Stop();  // no waiting below: the lines must be there already
    const auto a = Utf8(idA);
    EXPECT_EQ(listener->Lines(),
              (std::vector<std::string>{"added " + a, "state " + a + kConnected,
                                        "state " + a + kDisconnected, "removed " + a}));
    coreA->Stop();
}

TEST(DeviceEvents, EventsArriveOnTheCoresOwnThreadNeverOnTheCallers) {
    auto coreA = MakeCore(FreshId("thread-a"));
    auto coreB = MakeCore(FreshId("thread-b"));
    auto listener = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(listener);
    coreB->Start();
    coreA->Start();
    coreA->Stop();
    coreB->Stop();
    const auto threads = listener->Threads();
    ASSERT_EQ(threads.size(), 4u);
    for (const auto& t : threads) {
        EXPECT_NE(t, std::this_thread::get_id());
        EXPECT_EQ(t, threads.front());
    }
}

TEST(DeviceEvents, AThrowingListenerNeitherStopsTheOthersNorLaterEvents) {
    const auto idA = FreshId("thrown-at");
    auto coreA = MakeCore(idA);
    auto coreB = MakeCore(FreshId("thrower"));
    auto throwing = vxrt::New<RecordingListener>();
    throwing->onEvent = [] { throw std::runtime_error("host fault"); };
    auto quiet = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(throwing);
    coreB->AddChangeListener(quiet);
    coreB->Start();
    coreA->Start();
    coreA->Stop();
    EXPECT_EQ(throwing->WaitFor(4).size(), 4u);
    EXPECT_EQ(quiet->WaitFor(4).size(), 4u);
    coreB->Stop();
}

TEST(DeviceEvents, AddingAListenerTwiceDeliversOnceAndARemovedListenerHearsNothingMore) {
    auto coreA = MakeCore(FreshId("once-a"));
    auto coreB = MakeCore(FreshId("once-b"));
    auto kept = vxrt::New<RecordingListener>();
    auto removed = vxrt::New<RecordingListener>();
    coreB->AddChangeListener(kept);
    coreB->AddChangeListener(kept);
    coreB->AddChangeListener(removed);
    coreB->RemoveChangeListener(removed);
    coreB->RemoveChangeListener(removed);  // unknown now: no effect
    EXPECT_EQ(CodeOf([&] { coreB->AddChangeListener(nullptr); }), ErrorCode::InvalidArgument);
    coreB->Start();
    coreA->Start();
    coreA->Stop();
    coreB->Stop();
    EXPECT_EQ(kept->Lines().size(), 4u);
    EXPECT_TRUE(removed->Lines().empty());
}

// A listener that the core is done with is ended once: when it is removed, or when the core goes
// with it still registered.
class DisposableListener final : public Core::IVXDeviceChangeListener, public vxrt::IDisposable {
public:
    explicit DisposableListener(int& disposals) : m_disposals(disposals) {}
    void OnDeviceAdded(vxrt::Ref<Core::VXDeviceSpec>) override {}
    void OnDeviceRemoved(vxrt::String) override {}
    void OnDeviceChanged(vxrt::Ref<Core::VXDeviceSpec>) override {}
    void OnConnectionStateChanged(vxrt::String, Core::ConnectionState) override {}
    void Dispose() override { ++m_disposals; }

private:
    int& m_disposals;
};

TEST(DeviceEvents, TheCoreEndsEachListenerItIsDoneWithOnce) {
    int removedDisposals = 0;
    int keptDisposals = 0;
    auto core = MakeCore(FreshId("ending"));
    auto removed = vxrt::New<DisposableListener>(removedDisposals);
    core->AddChangeListener(removed);
    core->AddChangeListener(vxrt::New<DisposableListener>(keptDisposals));
    core->RemoveChangeListener(removed);
    core->RemoveChangeListener(removed);  // no longer registered: nothing to end
    EXPECT_EQ(removedDisposals, 1);
    EXPECT_EQ(keptDisposals, 0);
    core.Reset();
    EXPECT_EQ(keptDisposals, 1);
}

TEST(DeviceEvents, AListenerMayAddAndRemoveListenersAndStopItsCoreFromInsideADelivery) {
    auto coreA = MakeCore(FreshId("reentrant-a"));
    auto coreB = MakeCore(FreshId("reentrant-b"));
    auto later = vxrt::New<RecordingListener>();
    auto first = vxrt::New<RecordingListener>();
    Latch returned(1);
    std::atomic<bool> done{false};
    first->onEvent = [&] {
        if (done.exchange(true)) {
            return;
        }
        // On the event thread: none of these may wait for the delivery under way. Stop drops
        // the events still queued, since it cannot wait for its own thread.
        coreB->RemoveChangeListener(first);
        coreB->AddChangeListener(later);
        coreB->Stop();
        returned.CountDown();
    };
    coreB->AddChangeListener(first);
    coreB->Start();
    coreA->Start();
    returned.Wait();
    EXPECT_EQ(CodeOf([&] { coreB->GetDeviceList(); }), ErrorCode::NotStarted);
    coreB.Reset();  // ends the event thread: nothing can be on its way any more
    EXPECT_EQ(first->Lines().size(), 1u);
    EXPECT_TRUE(later->Lines().empty());
    coreA->Stop();
}

TEST(DeviceEvents, AListenerMayDropTheLastHandleOfItsOwnCore) {
    auto coreA = MakeCore(FreshId("owner-a"));
    auto coreB = MakeCore(FreshId("owner-b"));
    auto listener = vxrt::New<RecordingListener>();
    Latch dropped(1);
    std::mutex handleMutex;
    auto handle = coreB;  // the only handle once the test lets go of its own
    listener->onEvent = [&] {
        {
            std::lock_guard lock(handleMutex);
            if (!handle) {
                return;
            }
            handle.Reset();  // destroys core B on its own event thread
        }
        // Last: once the test wakes, it ends and takes handleMutex with it.
        dropped.CountDown();
    };
    coreB->AddChangeListener(listener);
    coreB->Start();
    coreB.Reset();
    coreA->Start();
    dropped.Wait();
    coreA->Stop();
}

// Devices start and stop on many threads while others read their lists and switch modes; run
// under ThreadSanitizer this shows the locking, and every device ends with the right view.
TEST(DeviceEvents, DevicesComingAndGoingOnManyThreadsLeaveEveryViewRight) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    auto watcher = MakeCore(FreshId("watcher"));
    auto listener = vxrt::New<RecordingListener>();
    watcher->AddChangeListener(listener);
    watcher->Start();
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const auto id = FreshId(("busy" + std::to_string(t)).c_str());
            auto core = MakeCore(id);
            auto own = vxrt::New<RecordingListener>();
            for (int round = 0; round < kRounds; ++round) {
                core->AddChangeListener(own);
                core->Start();
                core->GetDeviceList();
                core->EnableMasterRole(round % 2 == 0);
                core->RemoveChangeListener(own);
                core->Stop();
            }
        });
    }
    threads.clear();
    EXPECT_EQ(watcher->GetDeviceList().Length(), 0);
    // Every device that appeared to the watcher also went, in order, and its events balance.
    std::map<std::string, int> present;
    watcher->Stop();
    for (const auto& line : listener->Lines()) {
        const auto space = line.find(' ');
        const auto kind = line.substr(0, space);
        const auto rest = line.substr(space + 1);
        if (kind == "added") {
            EXPECT_EQ(present[rest]++, 0) << line;
        } else if (kind == "removed") {
            EXPECT_EQ(present[rest]--, 1) << line;
        }
    }
    for (const auto& [id, count] : present) {
        EXPECT_EQ(count, 0) << id;
    }
}

}  // namespace
}  // namespace Vixora::RefCoreTesting
