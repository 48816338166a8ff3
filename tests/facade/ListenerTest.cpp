// Tests of device and registration-state listeners: event delivery, the registration
// bookkeeping, and the guarantee that no event reaches a listener after its removal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/IDeviceChangeListener.h"
#include "api/IMasterRegistrationStateListener.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/IDisposable.h"
#include "tests/facade/FacadeTest.h"
#include "tests/support/AbortUnless.h"

namespace Vixora {
namespace {

using Testing::ExpectVXException;
using Testing::MakeDevice;
using Testing::Text;

// Keeps copies of what it hears.
struct RecordingDeviceListener : IDeviceChangeListener {
    std::vector<DeviceSpec> added, changed;
    std::vector<VXString> removed;
    std::vector<std::pair<VXString, ConnectionState>> states;
    void VX_STDCALL OnDeviceAdded(DeviceSpec d) override { added.push_back(d); }
    void VX_STDCALL OnDeviceRemoved(const VXString& id) override { removed.push_back(id); }
    void VX_STDCALL OnDeviceChanged(DeviceSpec d) override { changed.push_back(d); }
    void VX_STDCALL OnConnectionStateChanged(const VXString& id, ConnectionState s) override {
        states.emplace_back(id, s);
    }
};

struct RecordingMasterListener : IMasterRegistrationStateListener {
    std::vector<std::pair<VXString, bool>> states;
    std::vector<RegistrarHost> hosts;
    std::vector<VXString> users, passwords;
    void VX_STDCALL VXRegistrationStateChanged(const VXString& user, bool bOn) override {
        states.emplace_back(user, bOn);
    }
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host, const VXString& user,
                                         const VXString& password) override {
        hosts.push_back(host);
        users.push_back(user);
        passwords.push_back(password);
    }
};

class ListenerEventTest : public Testing::FacadeTest {};

TEST_F(ListenerEventTest, DeviceEventsCarryCompleteRecords) {
    RecordingDeviceListener listener;
    {
        auto core = CreateCore();
        core->AddChangeListener(&listener);
        fake->RaiseDeviceAdded(MakeDevice(u"a", 2));
        fake->RaiseDeviceChanged(MakeDevice(u"b", 0));
        fake->RaiseDeviceRemoved(vxrt::String(u"a"));
        fake->RaiseConnectionStateChanged(vxrt::String(u"b"), Core::ConnectionState::Connected);
        fake->RaiseConnectionStateChanged(nullptr, Core::ConnectionState::Disconnected);
        core->RemoveChangeListener(&listener);
    }
    ASSERT_EQ(listener.added.size(), 1u);
    EXPECT_EQ(Text(listener.added[0].name), u"name of a");
    ASSERT_EQ(listener.added[0].services.GetCount(), 2);
    EXPECT_EQ(Text(listener.added[0].services[1].url), u"a/svc1");
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(Text(listener.changed[0].id), u"b");
    ASSERT_EQ(listener.removed.size(), 1u);
    EXPECT_EQ(Text(listener.removed[0]), u"a");
    ASSERT_EQ(listener.states.size(), 2u);
    EXPECT_EQ(Text(listener.states[0].first), u"b");
    EXPECT_EQ(listener.states[0].second, ConnectionState::Connected);
    EXPECT_EQ(listener.states[1].first.get(), nullptr);
    EXPECT_EQ(listener.states[1].second, ConnectionState::Disconnected);
}

TEST_F(ListenerEventTest, RegistrationEventsCarryTheRegistrarWithEmptyExtra) {
    RecordingMasterListener listener;
    {
        auto core = CreateCore();
        core->AddMasterRegistrationStateListener(&listener);
        fake->RaiseRegistrationStateChanged(vxrt::String(u"alice"), true);
        fake->RaiseRegistrationFailed(
            vxrt::New<Core::VXCoreStartupParams::RegistrarHost>(vxrt::String(u"reg.example"), 443,
                                                                vxrt::String(u"extra text")),
            vxrt::String(u"alice"), vxrt::String(u"secret"));
        core->RemoveMasterRegistrationStateListener(&listener);
    }
    ASSERT_EQ(listener.states.size(), 1u);
    EXPECT_EQ(Text(listener.states[0].first), u"alice");
    EXPECT_TRUE(listener.states[0].second);
    ASSERT_EQ(listener.hosts.size(), 1u);
    EXPECT_EQ(Text(listener.hosts[0].hostname), u"reg.example");
    EXPECT_EQ(listener.hosts[0].port, 443);
    EXPECT_EQ(listener.hosts[0].extra.get(), nullptr);
    EXPECT_EQ(Text(listener.users[0]), u"alice");
    EXPECT_EQ(Text(listener.passwords[0]), u"secret");
}

TEST_F(ListenerEventTest, ListenerExceptionReachesTheCoreWithTheProxyMutexReleased) {
    struct Throwing : RecordingDeviceListener {
        void VX_STDCALL OnDeviceRemoved(const VXString&) override {
            throw std::runtime_error("listener failed");
        }
    } listener;
    auto core = CreateCore();
    core->AddChangeListener(&listener);
    EXPECT_THROW(fake->RaiseDeviceRemoved(vxrt::String(u"a")), std::runtime_error);
    // Another thread can still take the proxy's mutex: the removal resets the proxy.
    std::thread remover([&] { core->RemoveChangeListener(&listener); });
    remover.join();
    EXPECT_TRUE(fake->DeviceListeners().empty());
}

// The listener guarantees hold for both kinds of listener; each kind supplies how it is added,
// removed and raised.
struct CountingDeviceListener : IDeviceChangeListener {
    std::atomic<int> calls{0};
    std::function<void()> onEvent;
    void Hit() {
        ++calls;
        if (onEvent) {
            onEvent();
        }
    }
    void VX_STDCALL OnDeviceAdded(DeviceSpec) override { Hit(); }
    void VX_STDCALL OnDeviceRemoved(const VXString&) override { Hit(); }
    void VX_STDCALL OnDeviceChanged(DeviceSpec) override { Hit(); }
    void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override { Hit(); }
};

struct CountingMasterListener : IMasterRegistrationStateListener {
    std::atomic<int> calls{0};
    std::function<void()> onEvent;
    void Hit() {
        ++calls;
        if (onEvent) {
            onEvent();
        }
    }
    void VX_STDCALL VXRegistrationStateChanged(const VXString&, bool) override { Hit(); }
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost&, const VXString&,
                                         const VXString&) override {
        Hit();
    }
};

// Converting an event's values can fail at any text copy. The failure goes back to the core
// without a call of the listener and without a buffer left behind (the fixture counts them), and
// the proxy's mutex is released: the next event reaches the listener from another thread.
TEST_F(ListenerEventTest, AnAllocationFailureWhileConvertingAnEventLeavesTheListenerUncalled) {
    // Listeners that copy nothing, so that every failure point lies in the conversion.
    CountingDeviceListener devices;
    CountingMasterListener registrations;
    auto core = CreateCore();
    core->AddChangeListener(&devices);
    core->AddMasterRegistrationStateListener(&registrations);
    const auto host = vxrt::New<Core::VXCoreStartupParams::RegistrarHost>(
        vxrt::String(u"reg.example"), 443, vxrt::String(u"x"));
    const struct {
        const char* name;
        std::function<void()> raise;
        std::function<int()> heard;
    } rows[] = {
        {"OnDeviceAdded", [&] { fake->RaiseDeviceAdded(MakeDevice(u"a", 2)); },
         [&] { return devices.calls.load(); }},
        {"OnConnectionStateChanged",
         [&] {
             fake->RaiseConnectionStateChanged(vxrt::String(u"a"),
                                               Core::ConnectionState::Connected);
         },
         [&] { return devices.calls.load(); }},
        {"VXRegistrationFailed",
         [&] { fake->RaiseRegistrationFailed(host, vxrt::String(u"u"), vxrt::String(u"p")); },
         [&] { return registrations.calls.load(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = row.heard();
        int failures = 0;
        for (int n = 0;; ++n) {
            ASSERT_LT(n, 32) << "the event never got through";
            Foundation::ModuleAllocator::FailAfter(n);
            try {
                row.raise();
            } catch (const std::bad_alloc&) {
                ++failures;
                EXPECT_EQ(row.heard(), before) << "the listener was called at failure " << n;
                continue;
            }
            Foundation::ModuleAllocator::FailAfter(-1);
            break;
        }
        EXPECT_GT(failures, 0);
        EXPECT_EQ(row.heard(), before + 1);
        std::thread other(row.raise);
        other.join();
        EXPECT_EQ(row.heard(), before + 2);
    }
    core->RemoveChangeListener(&devices);
    core->RemoveMasterRegistrationStateListener(&registrations);
}

struct DeviceKind {
    using Listener = CountingDeviceListener;
    static constexpr const char* kAdd = "IVXCore.AddChangeListener";
    static constexpr const char* kRemove = "IVXCore.RemoveChangeListener";
    static void Add(IVXCore& core, Listener* l) { core.AddChangeListener(l); }
    static void Remove(IVXCore& core, Listener* l) { core.RemoveChangeListener(l); }
    static size_t Registered(FakeCore::FakeVXCore& fake) { return fake.DeviceListeners().size(); }
    static std::shared_ptr<void> FirstProxy(FakeCore::FakeVXCore& fake) {
        return fake.DeviceListeners().at(0).Shared();
    }
    static vxrt::Ref<vxrt::IDisposable> FirstProxyToDispose(FakeCore::FakeVXCore& fake) {
        return fake.DeviceListeners().at(0).As<vxrt::IDisposable>();
    }
    // From now on the core raises one event on each new proxy inside its add call.
    static void GreetNewProxies(FakeCore::FakeVXCore& fake) {
        fake.onDeviceListenerAdded = [](const auto& p) { p->OnDeviceRemoved(vxrt::String(u"d")); };
    }
    // From now on the core raises one last event on a proxy inside its remove call.
    static void SayFarewellOnRemoval(FakeCore::FakeVXCore& fake) {
        fake.onDeviceListenerRemoving = [](const auto& p) {
            p->OnConnectionStateChanged(vxrt::String(u"d"), Core::ConnectionState::Disconnected);
        };
    }
    // Raises one event on each proxy registered now, also after they have been removed.
    static std::function<void()> Raiser(FakeCore::FakeVXCore& fake) {
        return [proxies = fake.DeviceListeners()] {
            for (const auto& p : proxies) {
                p->OnDeviceRemoved(vxrt::String(u"d"));
            }
        };
    }
    // Raises one event on the proxy registered `i`-th now.
    static std::function<void()> RaiserOf(FakeCore::FakeVXCore& fake, size_t i) {
        return [p = fake.DeviceListeners().at(i)] { p->OnDeviceRemoved(vxrt::String(u"d")); };
    }
};

struct MasterKind {
    using Listener = CountingMasterListener;
    static constexpr const char* kAdd = "IVXCore.AddMasterRegistrationStateListener";
    static constexpr const char* kRemove = "IVXCore.RemoveMasterRegistrationStateListener";
    static void Add(IVXCore& core, Listener* l) { core.AddMasterRegistrationStateListener(l); }
    static void Remove(IVXCore& core, Listener* l) {
        core.RemoveMasterRegistrationStateListener(l);
    }
    static size_t Registered(FakeCore::FakeVXCore& fake) { return fake.MasterListeners().size(); }
    static std::shared_ptr<void> FirstProxy(FakeCore::FakeVXCore& fake) {
        return fake.MasterListeners().at(0).Shared();
    }
    static vxrt::Ref<vxrt::IDisposable> FirstProxyToDispose(FakeCore::FakeVXCore& fake) {
        return fake.MasterListeners().at(0).As<vxrt::IDisposable>();
    }
    static void GreetNewProxies(FakeCore::FakeVXCore& fake) {
        fake.onMasterListenerAdded = [](const auto& p) {
            p->VXRegistrationStateChanged(vxrt::String(u"u"), true);
        };
    }
    static void SayFarewellOnRemoval(FakeCore::FakeVXCore& fake) {
        fake.onMasterListenerRemoving = [](const auto& p) {
            p->VXRegistrationStateChanged(vxrt::String(u"u"), false);
        };
    }
    static std::function<void()> Raiser(FakeCore::FakeVXCore& fake) {
        return [proxies = fake.MasterListeners()] {
            for (const auto& p : proxies) {
                p->VXRegistrationStateChanged(vxrt::String(u"u"), true);
            }
        };
    }
    static std::function<void()> RaiserOf(FakeCore::FakeVXCore& fake, size_t i) {
        return [p = fake.MasterListeners().at(i)] {
            p->VXRegistrationStateChanged(vxrt::String(u"u"), true);
        };
    }
};

template <class Kind>
class ListenerRegistrationTest : public Testing::FacadeTest {
protected:
    using Listener = typename Kind::Listener;
};
using Kinds = ::testing::Types<DeviceKind, MasterKind>;
TYPED_TEST_SUITE(ListenerRegistrationTest, Kinds);

TYPED_TEST(ListenerRegistrationTest, DuplicateAddMakesOneRegistrationAndOneRemoveDetaches) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    TypeParam::Add(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kAdd), 1);
    ASSERT_EQ(TypeParam::Registered(*this->fake), 1u);
    auto raiseOnOldProxy = TypeParam::Raiser(*this->fake);
    raiseOnOldProxy();
    EXPECT_EQ(listener.calls, 1);

    TypeParam::Remove(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
    raiseOnOldProxy();
    EXPECT_EQ(listener.calls, 1) << "an event reached the listener after its removal";
    // A second Remove finds nothing and asks nothing of the core.
    TypeParam::Remove(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 1);
}

TYPED_TEST(ListenerRegistrationTest, RemovingAnUnknownListenerMakesNoCoreCall) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    TypeParam::Remove(*core, &listener);
    TypeParam::Remove(*core, nullptr);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 0);
}

TYPED_TEST(ListenerRegistrationTest, NullListenerRegistersAProxyThatNeverCallsOut) {
    auto core = this->CreateCore();
    TypeParam::Add(*core, nullptr);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kAdd), 1);
    ASSERT_EQ(TypeParam::Registered(*this->fake), 1u);
    TypeParam::Raiser (*this->fake)();  // reaches nobody, crashes nothing
    TypeParam::Remove(*core, nullptr);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
}

TYPED_TEST(ListenerRegistrationTest, RejectedAddKeepsTheEntry) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    this->Script().FailWithCoreException(TypeParam::kAdd, 4, u"refused");
    ExpectVXException([&] { TypeParam::Add(*core, &listener); }, VXErrorCode::AccessDenied,
                      u"refused");
    TypeParam::Add(*core, &listener);  // already in the map: nothing happens
    EXPECT_EQ(this->Script().CountOf(TypeParam::kAdd), 1);
    TypeParam::Remove(*core, &listener);  // the core is asked to remove the proxy
    EXPECT_EQ(this->Script().CallsOf(TypeParam::kRemove),
              std::vector<std::string>{std::string(TypeParam::kRemove) + "(object)"});
}

TYPED_TEST(ListenerRegistrationTest, FailedRemoveKeepsTheListenerAttached) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    auto raise = TypeParam::Raiser(*this->fake);
    this->Script().FailWithRuntimeException(TypeParam::kRemove, u"busy");
    ExpectVXException([&] { TypeParam::Remove(*core, &listener); }, VXErrorCode::Unknown, u"busy");
    raise();
    EXPECT_EQ(listener.calls, 1) << "a failed removal must not cut the listener off";
    TypeParam::Remove(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 2);
    raise();
    EXPECT_EQ(listener.calls, 1);
}

TYPED_TEST(ListenerRegistrationTest, ListenerRemovingItselfInItsCallbackIsNotBlocked) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    listener.onEvent = [&] { TypeParam::Remove(*core, &listener); };
    TypeParam::Add(*core, &listener);
    auto raise = TypeParam::Raiser(*this->fake);
    // The core's own thread delivers; the callback re-enters the locks on that thread.
    std::thread coreThread([&] {
        raise();
        raise();
    });
    coreThread.join();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
}

// The core's disposal of a proxy cuts it off for later events without waiting for a delivery
// under way, so a core that disposes proxies while it holds locks of its own cannot deadlock on
// it. A regression shows as a hang: the delivery waits for the disposal to return.
TYPED_TEST(ListenerRegistrationTest, DisposedProxyDeliversNothingMoreAndDisposalDoesNotWait) {
    typename TypeParam::Listener listener;
    std::atomic<bool> entered{false};
    std::atomic<bool> disposed{false};
    listener.onEvent = [&] {
        entered = true;
        while (!disposed.load()) {
            std::this_thread::yield();
        }
    };
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    auto raise = TypeParam::Raiser(*this->fake);
    std::thread coreThread(raise);
    while (!entered.load()) {
        std::this_thread::yield();
    }
    TypeParam::FirstProxyToDispose(*this->fake)->Dispose();
    disposed = true;
    coreThread.join();
    raise();
    EXPECT_EQ(listener.calls, 1);
    // The host's removal still unregisters the disposed proxy.
    TypeParam::Remove(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
}

// A core may call a new listener from inside its add call, on the host's thread, while Add holds
// the core object's mutex. A listener that removes itself there takes that mutex again, then its
// proxy's: neither blocks. A regression shows as a hang.
TYPED_TEST(ListenerRegistrationTest, ListenerRemovingItselfWhileBeingAddedIsNotBlocked) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    TypeParam::GreetNewProxies(*this->fake);
    listener.onEvent = [&] { TypeParam::Remove(*core, &listener); };
    TypeParam::Add(*core, &listener);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
    // The entry went with the removal: the next Add registers the listener anew.
    listener.onEvent = nullptr;
    TypeParam::Add(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kAdd), 2);
    EXPECT_EQ(listener.calls, 2);
    TypeParam::Remove(*core, &listener);
}

// A core may call a listener one last time from inside its remove call, while Remove holds the
// core object's mutex and the listener's entry. A listener that removes itself there removes the
// entry first; the outer Remove then finds it gone and must leave the map alone (a stale entry
// would be erased twice). A later Add registers the listener anew.
TYPED_TEST(ListenerRegistrationTest, ListenerRemovingItselfWhileBeingRemovedLeavesTheMapSound) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    TypeParam::SayFarewellOnRemoval(*this->fake);
    bool removedItself = false;
    listener.onEvent = [&] {
        if (!removedItself) {
            removedItself = true;
            TypeParam::Remove(*core, &listener);
        }
    };
    TypeParam::Remove(*core, &listener);
    EXPECT_TRUE(removedItself);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
    EXPECT_EQ(listener.calls, 2);  // the farewell of the outer and of the nested removal

    listener.onEvent = nullptr;
    TypeParam::Add(*core, &listener);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kAdd), 2);
    ASSERT_EQ(TypeParam::Registered(*this->fake), 1u);
    TypeParam::Raiser (*this->fake)();
    EXPECT_EQ(listener.calls, 3);
    TypeParam::Remove(*core, &listener);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
}

TYPED_TEST(ListenerRegistrationTest, NoEventAfterRemoveReturnsWhileTheCoreRaisesOnAnotherThread) {
    typename TypeParam::Listener listener;
    std::atomic<bool> removeReturned{false};
    std::atomic<int> late{0};
    listener.onEvent = [&] {
        if (removeReturned.load()) {
            ++late;
        }
    };
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    auto raiseOnOldProxy = TypeParam::Raiser(*this->fake);

    std::atomic<int> raisedAfterRemoval{0};
    std::thread coreThread([&] {
        while (raisedAfterRemoval.load() < 200) {
            const bool after = removeReturned.load();
            raiseOnOldProxy();
            if (after) {
                ++raisedAfterRemoval;
            }
        }
    });
    while (listener.calls.load() < 20) {
        std::this_thread::yield();
    }
    TypeParam::Remove(*core, &listener);
    removeReturned = true;
    coreThread.join();
    EXPECT_EQ(late.load(), 0) << "events reached the listener after Remove had returned";
}

// A delivery that is under way when Remove begins holds Remove back until the listener has
// returned. The delivery waits, bounded, for a Remove that returns too early; a correct removal
// only makes the delivery wait out its bound.
TYPED_TEST(ListenerRegistrationTest, RemoveReturnsOnlyAfterTheDeliveryUnderWayHasFinished) {
    typename TypeParam::Listener listener;
    std::atomic<bool> entered{false};
    std::atomic<bool> removeReturned{false};
    bool returnedDuringDelivery = false;  // written by the delivering thread only
    listener.onEvent = [&] {
        entered = true;
        // The host's Remove has reached the core: from here on it must wait for this call.
        while (this->Script().CountOf(TypeParam::kRemove) == 0) {
            std::this_thread::yield();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!removeReturned.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        returnedDuringDelivery = removeReturned.load();
    };
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    std::thread coreThread(TypeParam::Raiser(*this->fake));
    while (!entered.load()) {
        std::this_thread::yield();
    }
    TypeParam::Remove(*core, &listener);
    removeReturned = true;
    coreThread.join();
    EXPECT_FALSE(returnedDuringDelivery) << "Remove returned while the listener was being called";
    EXPECT_EQ(listener.calls, 1);
}

// Two listeners that remove each other from their callbacks, on two core threads at once: each
// removal runs inside a delivery, so its reset does not wait for the other thread's delivery,
// and both complete. A deadlock ends the test process after a bounded wait instead of hanging it.
TYPED_TEST(ListenerRegistrationTest, ListenersRemovingEachOtherOnTwoThreadsBothComplete) {
    using Clock = std::chrono::steady_clock;
    typename TypeParam::Listener first, second;
    auto core = this->CreateCore();
    TypeParam::Add(*core, &first);
    TypeParam::Add(*core, &second);
    std::atomic<int> inside{0};
    const auto meetThenRemove = [&](typename TypeParam::Listener* other) {
        ++inside;
        // Both deliveries are under way before either listener removes the other.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (inside.load() < 2 && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        TypeParam::Remove(*core, other);
    };
    first.onEvent = [&] { meetThenRemove(&second); };
    second.onEvent = [&] { meetThenRemove(&first); };

    std::atomic<int> finished{0};
    std::thread one([&, raise = TypeParam::RaiserOf(*this->fake, 0)] {
        raise();
        ++finished;
    });
    std::thread two([&, raise = TypeParam::RaiserOf(*this->fake, 1)] {
        raise();
        ++finished;
    });
    Testing::AbortUnlessFinished([&] { return finished.load() == 2; },
                                 "listeners removing each other deadlocked");
    one.join();
    two.join();
    EXPECT_EQ(inside.load(), 2);
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
}

// Once the core has let go of a removed proxy, Remove leaves nothing holding it: neither the map
// nor the handle that the reset went through outlives the call.
TYPED_TEST(ListenerRegistrationTest, RemovedProxyIsFreedOnceTheCoreLetsGo) {
    typename TypeParam::Listener listener;
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    const std::weak_ptr<void> proxy = TypeParam::FirstProxy(*this->fake);
    ASSERT_FALSE(proxy.expired());
    TypeParam::Remove(*core, &listener);
    EXPECT_TRUE(proxy.expired()) << "the library still holds the removed proxy";
}

// A listener's exception leaves the delivery toward the core untranslated, with the proxy's
// mutex released; the proxy stays attached and the next event reaches the listener.
TYPED_TEST(ListenerRegistrationTest, ListenerExceptionPassesToTheCoreAndTheProxyKeepsWorking) {
    typename TypeParam::Listener listener;
    bool fail = true;
    listener.onEvent = [&] {
        if (fail) {
            throw std::runtime_error("listener failed");
        }
    };
    auto core = this->CreateCore();
    TypeParam::Add(*core, &listener);
    auto raise = TypeParam::Raiser(*this->fake);
    EXPECT_THROW(raise(), std::runtime_error);
    fail = false;
    std::thread coreThread(raise);  // another thread can take the proxy's mutex
    coreThread.join();
    EXPECT_EQ(listener.calls, 2);
    TypeParam::Remove(*core, &listener);
    raise();
    EXPECT_EQ(listener.calls, 2);
}

// The removal resets the proxy only after it has released the core object's mutex; holding it
// across the reset would deadlock against a delivery that registers another listener. A
// regression shows as a hang.
TYPED_TEST(ListenerRegistrationTest, DeliveryRegisteringAnotherListenerDuringItsRemovalCompletes) {
    typename TypeParam::Listener removed, other;
    auto core = this->CreateCore();
    std::atomic<bool> entered{false};
    removed.onEvent = [&] {
        entered = true;
        // Wait until the host thread has asked the core to remove this listener: it holds the
        // core object's mutex there, and next waits for this delivery to finish.
        while (this->Script().CountOf(TypeParam::kRemove) == 0) {
            std::this_thread::yield();
        }
        TypeParam::Add(*core, &other);
    };
    TypeParam::Add(*core, &removed);
    auto raise = TypeParam::Raiser(*this->fake);
    std::thread coreThread(raise);
    while (!entered.load()) {
        std::this_thread::yield();
    }
    TypeParam::Remove(*core, &removed);
    coreThread.join();
    EXPECT_EQ(removed.calls, 1);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 1u);  // `other` only
    TypeParam::Remove(*core, &other);
}

TYPED_TEST(ListenerRegistrationTest, ConcurrentAddAndRemoveKeepOneRegistrationPerListener) {
    constexpr int kRounds = 200;
    typename TypeParam::Listener first, second;
    auto core = this->CreateCore();
    std::atomic<bool> done{false};
    std::thread coreThread([&] {
        while (!done.load()) {
            TypeParam::Raiser (*this->fake)();
        }
    });
    auto churn = [&](typename TypeParam::Listener* l) {
        for (int i = 0; i < kRounds; ++i) {
            TypeParam::Add(*core, l);
            TypeParam::Add(*core, l);
            TypeParam::Remove(*core, l);
        }
    };
    std::thread a(churn, &first);
    std::thread b(churn, &second);
    a.join();
    b.join();
    done = true;
    coreThread.join();
    EXPECT_EQ(this->Script().CountOf(TypeParam::kAdd), 2 * kRounds);
    EXPECT_EQ(this->Script().CountOf(TypeParam::kRemove), 2 * kRounds);
    EXPECT_EQ(TypeParam::Registered(*this->fake), 0u);
}

}  // namespace
}  // namespace Vixora
