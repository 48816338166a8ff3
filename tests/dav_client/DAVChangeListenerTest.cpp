// Tests of DAV change listeners registered through a DAV client: one registration per listener,
// deliveries with fresh resource wrappers, and nothing after an unregistration has returned.
#include "dav_client/DAVChangeListenerNetPrxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/IDisposable.h"
#include "tests/dav_client/DAVClientTest.h"
#include "tests/fakecore/FakeDAVResource.h"
#include "tests/support/AbortUnless.h"

namespace Vixora {
namespace {

using Testing::Owned;
using Testing::T;
using Testing::Text;

// Counts its calls, keeps what it heard, disposes every resource it is given, and runs `onEvent`
// (which may throw) first.
struct Listener final : IDAVChangeListener {
    // Atomic because some tests deliver changes from threads other than the one that reads the
    // count.
    std::atomic<int> calls{0};
    std::vector<std::optional<std::u16string>> ids;
    std::vector<std::optional<std::u16string>> uris;
    std::function<void()> onEvent;
    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* resource) override {
        // Taking ownership first disposes the resource even when `onEvent` throws or unregisters
        // this listener.
        Owned<IDAVResource> owned(resource);
        // The call is counted before `onEvent` runs, so a throwing or self-unregistering listener
        // is still counted, while `ids` and `uris` are not filled for a throw.
        ++calls;
        if (onEvent) {
            onEvent();
        }
        // Text gives nullopt for a null string, which is how a missing device id shows up in
        // `ids`.
        ids.push_back(Text(deviceId));
        uris.push_back(Text(resource->GetURI()));
    }
};

class DAVChangeListenerTest : public Testing::DAVClientTest {
protected:
    // A null `deviceId` is sent as an empty vxrt::String; the listener then records nullopt for
    // it.
    void Raise(const char16_t* deviceId = u"dev9") {
        client->RaiseObjectsChanged(deviceId ? vxrt::String(deviceId) : vxrt::String(), resource);
    }

    // One core resource serves every delivery of a test; its URI "/changed" lets a test recognise
    // it in the wrapper it receives.
    vxrt::Ref<FakeCore::FakeDAVResource> resource = [] {
        auto r = vxrt::New<FakeCore::FakeDAVResource>();
        r->uri = vxrt::String(u"/changed");
        return r;
    }();
};

TEST_F(DAVChangeListenerTest, OneRegistrationPerListenerAndUnknownUnregistrationsDoNothing) {
    Listener listener;
    auto service = Connect();
    service->RegisterDAVChangeListener(&listener);
    // A second registration of the same listener with the same client makes no core call and adds
    // no wrapper.
    service->RegisterDAVChangeListener(&listener);
    EXPECT_EQ(Script().CountOf("IDAVFileService.RegisterDAVChangeListener"), 1);
    ASSERT_EQ(client->Listeners().size(), 1u);

    Listener stranger;
    // A listener that was never registered leaves the core untouched.
    service->UnregisterDAVChangeListener(&stranger);
    EXPECT_EQ(Script().CountOf("IDAVFileService.UnregisterDAVChangeListener"), 0);

    // The same listener with a second client gets a second wrapper.
    auto other = Connect();
    other->RegisterDAVChangeListener(&listener);
    ASSERT_EQ(client->Listeners().size(), 2u);
    // The same listener registered with two clients is held by two separate wrappers.
    EXPECT_FALSE(client->Listeners()[0].SameObject(client->Listeners()[1]));

    service->UnregisterDAVChangeListener(&listener);
    other->UnregisterDAVChangeListener(&listener);
    EXPECT_TRUE(client->Listeners().empty());
}

TEST_F(DAVChangeListenerTest, EachChangeDeliversTheDeviceAndANewWrapperThatTheListenerOwns) {
    Listener listener;
    auto service = Connect();
    service->RegisterDAVChangeListener(&listener);
    // The resource's use count before delivery; it must be the same afterwards, which shows every
    // wrapper handed to the listener gave its reference back.
    const auto before = resource.Shared().use_count();
    Raise(u"dev9");
    Raise(nullptr);
    // A change without a resource is not delivered, so the count stays at 2.
    client->RaiseObjectsChanged(vxrt::String(u"dev9"), nullptr);  // no resource: nobody hears it
    EXPECT_EQ(listener.calls.load(), 2);
    EXPECT_EQ(listener.ids, (std::vector<std::optional<std::u16string>>{u"dev9", std::nullopt}));
    EXPECT_EQ(listener.uris[1], u"/changed");
    EXPECT_EQ(resource.Shared().use_count(), before) << "every wrapper was disposed";
    service->UnregisterDAVChangeListener(&listener);
}

TEST_F(DAVChangeListenerTest, RefusedRegistrationThrowsAndKeepsTheEntryFailedRemovalDropsIt) {
    Listener listener;
    auto service = Connect();
    // Code 12 must reach the caller as AuthenticationFailed.
    Script().FailWithCoreException("IDAVFileService.RegisterDAVChangeListener", 12, u"no");
    Testing::ExpectVXException([&] { service->RegisterDAVChangeListener(&listener); },
                               VXErrorCode::AuthenticationFailed, u"no");
    // The failed registration left its entry, so this call returns without reaching the core; the
    // count of 1 is the refused attempt.
    service->RegisterDAVChangeListener(&listener);  // the entry stays: returns quietly
    EXPECT_EQ(Script().CountOf("IDAVFileService.RegisterDAVChangeListener"), 1);

    // Registered for real this time, then a removal that the core refuses: the entry is gone
    // and the wrapper stays attached.
    Script().ClearCalls();
    // This removal reaches the core and clears the entry, so the next registration is a real one.
    service->UnregisterDAVChangeListener(&listener);
    service->RegisterDAVChangeListener(&listener);
    // Code 6 must reach the caller as Timeout.
    Script().FailWithCoreException("IDAVFileService.UnregisterDAVChangeListener", 6, u"late");
    Testing::ExpectVXException([&] { service->UnregisterDAVChangeListener(&listener); },
                               VXErrorCode::Timeout, u"late");
    // The wrapper is still attached to the core and still delivers the change.
    Raise();
    EXPECT_EQ(listener.calls.load(), 1) << "a wrapper whose removal failed is not reset";
    service->UnregisterDAVChangeListener(&listener);
    // The two calls are the removal before the re-registration and the refused one, so the last
    // unregistration made no core call.
    EXPECT_EQ(Script().CountOf("IDAVFileService.UnregisterDAVChangeListener"), 2)
        << "the entry was erased before the core refused";
}

TEST_F(DAVChangeListenerTest, ListenerFailuresPassToTheCoreAndUnregisteringItselfPassesAtOnce) {
    Listener listener;
    auto service = Connect();
    service->RegisterDAVChangeListener(&listener);
    listener.onEvent = [] { throw std::runtime_error("listener broke"); };
    // The listener's exception passes out of the delivery to the code that raised the change.
    EXPECT_THROW(Raise(), std::runtime_error);

    // The wrapper's mutex was released: a delivery from another thread goes through.
    listener.onEvent = [&] { service->UnregisterDAVChangeListener(&listener); };
    // The wrappers are copied first so that one can still be called after the listener has left
    // the client's list.
    const auto proxies = client->Listeners();
    // The delivery from a second thread completes only if the throw above did not leave the
    // wrapper's mutex locked.
    std::thread other([&] { proxies[0]->OnObjectsChanged(vxrt::String(u"d"), resource); });
    other.join();
    EXPECT_EQ(listener.calls.load(), 2);
    EXPECT_TRUE(client->Listeners().empty());
    // Calling the detached wrapper directly reaches nobody.
    proxies[0]->OnObjectsChanged(vxrt::String(u"d"), resource);
    EXPECT_EQ(listener.calls.load(), 2) << "nothing after the listener unregistered itself";
}

TEST_F(DAVChangeListenerTest, NoChangeReachesTheListenerAfterUnregisterReturned) {
    Listener listener;
    std::atomic<bool> returned{false};
    std::atomic<int> late{0};
    // `late` counts every call that reaches the listener once `returned` is set.
    listener.onEvent = [&] {
        if (returned.load()) {
            ++late;
        }
    };
    auto service = Connect();
    service->RegisterDAVChangeListener(&listener);
    const auto proxy = client->Listeners().at(0);
    std::atomic<int> afterRemoval{0};
    // Stands in for the core: it keeps delivering until 200 deliveries have begun after `returned`
    // was seen set. `after` is read before each call, so those calls all started after the
    // unregistration returned.
    std::thread core([&] {
        while (afterRemoval.load() < 200) {
            const bool after = returned.load();
            proxy->OnObjectsChanged(vxrt::String(u"d"), resource);
            if (after) {
                ++afterRemoval;
            }
        }
    });
    // Waiting for 20 calls makes the unregistration race deliveries that are really under way.
    while (listener.calls.load() < 20) {
        std::this_thread::yield();
    }
    service->UnregisterDAVChangeListener(&listener);
    // Set only after the unregistration returned; a delivery already inside the listener must have
    // ended by then, or `onEvent` would count it as late.
    returned = true;
    core.join();
    EXPECT_EQ(late.load(), 0);
}

// Two listeners that unregister each other from their callbacks, on two core threads at once,
// both complete. A deadlock ends the process after a bounded wait instead of hanging the test.
TEST_F(DAVChangeListenerTest, ListenersUnregisteringEachOtherOnTwoThreadsBothComplete) {
    using Clock = std::chrono::steady_clock;
    Listener first, second;
    auto service = Connect();
    service->RegisterDAVChangeListener(&first);
    service->RegisterDAVChangeListener(&second);
    const auto proxies = client->Listeners();
    std::atomic<int> inside{0};
    // Each listener waits until both are inside their callbacks, then unregisters the other one,
    // so both wrappers are mid-delivery while each is being removed.
    const auto meetThenRemove = [&](Listener* other) {
        ++inside;
        // The five-second deadline lets a listener go on alone when the other thread never
        // arrives.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (inside.load() < 2 && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        service->UnregisterDAVChangeListener(other);
    };
    first.onEvent = [&] { meetThenRemove(&second); };
    second.onEvent = [&] { meetThenRemove(&first); };
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (const auto& proxy : proxies) {
        threads.emplace_back([&, proxy] {
            proxy->OnObjectsChanged(vxrt::String(u"d"), resource);
            ++finished;
        });
    }
    // If the threads deadlock, the process ends after a bounded wait instead of hanging in join.
    Testing::AbortUnlessFinished([&] { return finished.load() == 2; },
                                 "listeners unregistering each other deadlocked");
    for (auto& t : threads) {
        t.join();
    }
    // Each listener heard its one change; neither was cut off before its own callback ran.
    EXPECT_EQ(first.calls.load() + second.calls.load(), 2);
    EXPECT_TRUE(client->Listeners().empty());
}

TEST_F(DAVChangeListenerTest, DisposingTheClientDropsItsEntriesWithoutUnregistering) {
    Listener listener;
    auto service = Connect();
    service->RegisterDAVChangeListener(&listener);
    // Releasing the client must not unregister its listeners with the core.
    service.reset();
    EXPECT_EQ(Script().CountOf("IDAVFileService.UnregisterDAVChangeListener"), 0);
    Raise();
    // The core still holds the wrapper, so a change still reaches the listener.
    EXPECT_EQ(listener.calls.load(), 1) << "the core still knows the wrapper";
    // Disposing the wrapper through IDisposable, as the core would, stops any further delivery.
    client->Listeners().at(0).As<vxrt::IDisposable>()->Dispose();
    Raise();
    EXPECT_EQ(listener.calls.load(), 1) << "the core's disposal cuts the wrapper off";
}

}  // namespace
}  // namespace Vixora
