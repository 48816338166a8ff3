// Tests of the change notification from a host's file service to the core: the module's registry
// of native listeners, registration through one or several file-service proxies, deliveries, and
// the binary interface of DAVChangeListenerCppPrxy.
#include "dav_host/DAVChangeListenerCppPrxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/IDAVChangeListener.h"
#include "api/VXException.h"
#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "dav_host/DAVChangeListenerRegistry.h"
#include "dav_host/DAVFileServiceNetPrxy.h"
#include "runtime/Exception.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "tests/dav_host/CoreChangeListener.h"
#include "tests/dav_host/DAVHostTest.h"
#include "tests/dav_host/HostFileService.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using DAVHost::DAVChangeListenerCppPrxy;
using DAVHost::DAVChangeListenerRegistry;
using DAVHost::DAVFileServiceNetPrxy;
using Testing::CoreChangeListener;
using Testing::FailEachAllocation;
using Testing::HostDAVResource;
using Testing::HostFileService;
using Testing::NewResource;
using Testing::T;
using Testing::Text;

constexpr const char16_t* kRegister = u"RegisterDAVChangeListener";
constexpr const char16_t* kUnregister = u"UnregisterDAVChangeListener";

VXException HostFailure(VXErrorCode code, const char16_t* description) {
    return VXException(code, T(description));
}

// Two file-service proxies over one host service, as the core may hold them, and a core listener.
// At the end no core listener may be held by the bridge any more.
class DAVChangeListenerTest : public Testing::DAVHostTest {
protected:
    void SetUp() override {
        DAVHostTest::SetUp();
        m_coreListeners = CoreChangeListener::Live();
        first = vxrt::New<DAVFileServiceNetPrxy>(&service, false);
        second = vxrt::New<DAVFileServiceNetPrxy>(&service, false);
        listener = vxrt::New<CoreChangeListener>();
    }

    void TearDown() override {
        first.Reset();
        second.Reset();
        listener.Reset();
        EXPECT_EQ(CoreChangeListener::Live(), m_coreListeners) << "a core listener is still held";
        DAVHostTest::TearDown();
    }

    // Handles on the core listener besides the test's own: the bridge's native listener holds one.
    long HeldByTheBridge() const { return listener.Shared().use_count() - 1; }

    // The native listener that the host was given last.
    IDAVChangeListener* Given() const { return service.Listeners().back(); }

    HostFileService service;
    vxrt::Ref<DAVFileServiceNetPrxy> first;
    vxrt::Ref<DAVFileServiceNetPrxy> second;
    vxrt::Ref<CoreChangeListener> listener;

private:
    int m_coreListeners = 0;
};

TEST_F(DAVChangeListenerTest, OneCoreListenerHasOneNativeListenerWhicheverProxyRegistersIt) {
    first->RegisterDAVChangeListener(listener);
    first->RegisterDAVChangeListener(listener);
    second->RegisterDAVChangeListener(listener);
    EXPECT_EQ(service.Log(), std::vector<std::u16string>{kRegister});
    EXPECT_EQ(HeldByTheBridge(), 1);
    IDAVChangeListener* const given = Given();

    second->UnregisterDAVChangeListener(listener);
    EXPECT_EQ(service.Log(), (std::vector<std::u16string>{kRegister, kUnregister}));
    EXPECT_EQ(service.Listeners(), (std::vector<IDAVChangeListener*>{given, given}));
    EXPECT_EQ(HeldByTheBridge(), 0) << "the native listener was not destroyed";

    // Unregistering what is not registered reaches nobody.
    first->UnregisterDAVChangeListener(listener);
    first->UnregisterDAVChangeListener(vxrt::New<CoreChangeListener>());
    EXPECT_EQ(service.Log().size(), 2u);

    // A later registration makes a new native listener and registers it.
    first->RegisterDAVChangeListener(listener);
    EXPECT_EQ(service.Log().size(), 3u);
    EXPECT_EQ(HeldByTheBridge(), 1);
    first->UnregisterDAVChangeListener(listener);
    EXPECT_EQ(HeldByTheBridge(), 0);
}

TEST_F(DAVChangeListenerTest, AReportedChangeReachesTheCoreWithItsTextAndAResourceItOwns) {
    first->RegisterDAVChangeListener(listener);
    listener->keep = true;
    Given()->OnObjectsChanged(VXString(T(u"dev-7")), NewResource(u"/docs/a.txt"));
    Given()->OnObjectsChanged(VXString(), NewResource(u"/docs/b.txt"));
    EXPECT_EQ(listener->DeviceIds(), (std::vector<std::optional<std::u16string>>{u"dev-7", u""}));
    ASSERT_EQ(listener->resources.size(), 2u);
    EXPECT_EQ(Text(listener->resources[0]->get_URI()), u"/docs/a.txt");

    // The core ends each resource once, when it is done with it.
    EXPECT_EQ(ResourceDisposals(), 0);
    for (const auto& resource : listener->resources) {
        resource.As<vxrt::IDisposable>()->Dispose();
        resource.As<vxrt::IDisposable>()->Dispose();
    }
    EXPECT_EQ(ResourceDisposals(), 2);

    // A change without a resource reaches the core as a resource that answers with the runtime's
    // null-reference error, and whose disposal does nothing.
    Given()->OnObjectsChanged(VXString(T(u"dev-7")), nullptr);
    ASSERT_EQ(listener->resources.size(), 3u);
    EXPECT_THROW(listener->resources[2]->get_IsFolder(), vxrt::NullReferenceException);
    listener->resources[2].As<vxrt::IDisposable>()->Dispose();
    listener->resources.clear();

    first->UnregisterDAVChangeListener(listener);
}

TEST_F(DAVChangeListenerTest, AFailingCoreListenerFailsTheHostsCallAndTheResourceIsEnded) {
    const struct {
        const char* name;
        std::function<void(const vxrt::Ref<Core::IDAVResource>&)> fail;
        VXErrorCode code;
        std::u16string message;
    } rows[] = {
        {"core exception",
         [](auto&) { throw Core::VXCoreException(Core::ErrorCode::AlreadyExists, u"exists"); },
         VXErrorCode::AlreadyExists, u"exists"},
        {"core exception with an unknown code",
         [](auto&) { throw Core::VXCoreException(static_cast<Core::ErrorCode>(42), u"odd"); },
         VXErrorCode::Unknown, u"odd"},
        {"runtime exception", [](auto&) { throw vxrt::InvalidOperationException(u"busy"); },
         VXErrorCode::Unknown, u"busy"},
        {"after disposing the resource itself",
         [](const auto& r) {
             r.template As<vxrt::IDisposable>()->Dispose();
             throw Core::VXCoreException(Core::ErrorCode::IOError, u"io");
         },
         VXErrorCode::IOError, u"io"},
    };
    first->RegisterDAVChangeListener(listener);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int disposalsBefore = ResourceDisposals();
        listener->onChange = row.fail;
        try {
            Given()->OnObjectsChanged(VXString(T(u"dev")), NewResource(u"/x"));
            ADD_FAILURE() << "the failure did not reach the host";
        } catch (const VXException& e) {
            EXPECT_EQ(e.GetCode(), row.code);
            EXPECT_EQ(Text(e.GetDescription()), row.message);
        }
        EXPECT_EQ(ResourceDisposals() - disposalsBefore, 1);
    }
    first->UnregisterDAVChangeListener(listener);
}

TEST_F(DAVChangeListenerTest, AnAllocationFailureInADeliveryEndsTheResourceAndLeavesNothing) {
    first->RegisterDAVChangeListener(listener);
    // The core reads the resource, which makes the host copy a text.
    listener->onChange = [](const vxrt::Ref<Core::IDAVResource>& r) { r->get_URI(); };
    const VXString device(T(u"dev"));
    const int resources = HostDAVResource::Live();
    // Each attempt reports a resource made before the failure is armed.
    HostDAVResource* next = NewResource(u"/x");
    FailEachAllocation([&] { Given()->OnObjectsChanged(device, std::exchange(next, nullptr)); },
                       [&] {
                           EXPECT_EQ(HostDAVResource::Live(), resources);
                           next = NewResource(u"/x");
                       });
    next->Dispose();
    first->UnregisterDAVChangeListener(listener);
}

// The listener operations have no reverse frame: the host's failure reaches the core as thrown.
// A failed registration keeps its entry; so does a failed unregistration, whose native listener
// stays alive and registered, so that a later unregistration hands the host the same listener.
TEST_F(DAVChangeListenerTest, FailedRegistrationsAndUnregistrationsKeepTheEntry) {
    int failures = 1;
    service.onRegister = [&](IDAVChangeListener*) {
        if (failures-- > 0) {
            throw HostFailure(VXErrorCode::DeviceUnreachable, u"unreachable");
        }
    };
    try {
        first->RegisterDAVChangeListener(listener);
        ADD_FAILURE() << "the failure did not reach the core";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::DeviceUnreachable);
    }
    second->RegisterDAVChangeListener(listener);
    EXPECT_EQ(service.Log(), std::vector<std::u16string>{kRegister});
    IDAVChangeListener* const given = Given();

    failures = 1;
    service.onUnregister = [&](IDAVChangeListener*) {
        if (failures-- > 0) {
            throw HostFailure(VXErrorCode::Timeout, u"timeout");
        }
    };
    EXPECT_THROW(first->UnregisterDAVChangeListener(listener), VXException);
    EXPECT_EQ(HeldByTheBridge(), 1);
    second->RegisterDAVChangeListener(listener);  // still registered: nothing to do
    EXPECT_EQ(service.Log(), (std::vector<std::u16string>{kRegister, kUnregister}));
    given->OnObjectsChanged(VXString(T(u"dev")), NewResource(u"/still"));
    EXPECT_EQ(listener->changes.load(), 1);

    first->UnregisterDAVChangeListener(listener);
    EXPECT_EQ(service.Listeners(), (std::vector<IDAVChangeListener*>{given, given, given}));
    EXPECT_EQ(HeldByTheBridge(), 0);
}

TEST_F(DAVChangeListenerTest, AHostMayCallBackIntoTheBridgeFromInsideItsOwnListenerCalls) {
    {
        SCOPED_TRACE("a change and an unregistration from inside the registration");
        bool registering = false;
        bool nested = false;
        service.onRegister = [&](IDAVChangeListener* given) {
            registering = true;
            given->OnObjectsChanged(VXString(T(u"dev")), NewResource(u"/early"));
            second->UnregisterDAVChangeListener(listener);
            registering = false;
        };
        service.onUnregister = [&](IDAVChangeListener*) { nested = registering; };
        first->RegisterDAVChangeListener(listener);
        service.onRegister = nullptr;
        service.onUnregister = nullptr;
        EXPECT_EQ(listener->changes.load(), 1);
        // The unregistration reached the host once its registration had returned.
        EXPECT_FALSE(nested);
        EXPECT_EQ(service.Log(), (std::vector<std::u16string>{kRegister, kUnregister}));
        EXPECT_EQ(service.Listeners()[0], service.Listeners()[1]);
        EXPECT_EQ(HeldByTheBridge(), 0);
    }
    {
        SCOPED_TRACE("a registration from inside the unregistration");
        service.ClearLog();
        first->RegisterDAVChangeListener(listener);
        service.onUnregister = [&](IDAVChangeListener*) {
            second->RegisterDAVChangeListener(listener);
        };
        first->UnregisterDAVChangeListener(listener);
        service.onUnregister = nullptr;
        EXPECT_EQ(service.Log(), (std::vector<std::u16string>{kRegister, kUnregister, kRegister}));
        EXPECT_EQ(HeldByTheBridge(), 1) << "the second registration was lost";
        first->UnregisterDAVChangeListener(listener);
        EXPECT_EQ(HeldByTheBridge(), 0);
    }
    {
        SCOPED_TRACE("requests from inside a call that cancel out: the last one counts");
        service.ClearLog();
        service.onRegister = [&](IDAVChangeListener*) {
            second->UnregisterDAVChangeListener(listener);
            second->RegisterDAVChangeListener(listener);
        };
        first->RegisterDAVChangeListener(listener);
        service.onRegister = nullptr;
        EXPECT_EQ(service.Log(), std::vector<std::u16string>{kRegister});
        EXPECT_EQ(HeldByTheBridge(), 1);
        service.onUnregister = [&](IDAVChangeListener*) {
            second->RegisterDAVChangeListener(listener);
            second->UnregisterDAVChangeListener(listener);
        };
        first->UnregisterDAVChangeListener(listener);
        service.onUnregister = nullptr;
        EXPECT_EQ(service.Log(), (std::vector<std::u16string>{kRegister, kUnregister}));
        EXPECT_EQ(HeldByTheBridge(), 0);
    }
    {
        SCOPED_TRACE("another thread, awaited inside the host's calls");
        service.ClearLog();
        auto other = vxrt::New<CoreChangeListener>();
        const auto onOtherThread = [&](IDAVChangeListener*) {
            std::thread([&] {
                second->RegisterDAVChangeListener(other);
                second->UnregisterDAVChangeListener(other);
            }).join();
        };
        service.onRegister = onOtherThread;
        service.onUnregister = onOtherThread;
        first->RegisterDAVChangeListener(listener);
        service.onRegister = nullptr;
        first->UnregisterDAVChangeListener(listener);
        service.onUnregister = nullptr;
        EXPECT_EQ(service.Log().size(), 6u);
        EXPECT_EQ(HeldByTheBridge(), 0);
        EXPECT_EQ(other.Shared().use_count(), 1);
    }
}

// Two core threads register and unregister one core listener through two proxies at once. The
// host sees one call at a time for it, each unregistration of a native listener after its
// registration, and only living listeners (it delivers a change through each one it is given).
TEST_F(DAVChangeListenerTest, ConcurrentRegistrationsThroughTwoProxiesStayInStep) {
    std::mutex mutex;
    std::set<IDAVChangeListener*> registered;
    std::atomic<int> inCall{0};
    std::atomic<int> faults{0};
    const auto deliver = [](IDAVChangeListener* given) {
        std::this_thread::yield();
        given->OnObjectsChanged(VXString(T(u"dev")), NewResource(u"/c"));
    };
    service.onRegister = [&](IDAVChangeListener* given) {
        faults += inCall.fetch_add(1) != 0;
        {
            std::lock_guard<std::mutex> guard(mutex);
            faults += !registered.insert(given).second || registered.size() != 1;
        }
        deliver(given);
        inCall.fetch_sub(1);
    };
    service.onUnregister = [&](IDAVChangeListener* given) {
        faults += inCall.fetch_add(1) != 0;
        deliver(given);
        {
            std::lock_guard<std::mutex> guard(mutex);
            faults += registered.erase(given) != 1;
        }
        inCall.fetch_sub(1);
    };

    std::atomic<int> waiting{2};
    const auto run = [&](DAVFileServiceNetPrxy* registerThrough,
                         DAVFileServiceNetPrxy* unregisterThrough) {
        // Both threads start together, so that their calls overlap.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 1000; ++i) {
            registerThrough->RegisterDAVChangeListener(listener);
            unregisterThrough->UnregisterDAVChangeListener(listener);
        }
    };
    std::thread a(run, first.Get(), second.Get());
    std::thread b(run, second.Get(), first.Get());
    a.join();
    b.join();
    first->UnregisterDAVChangeListener(listener);

    EXPECT_EQ(faults.load(), 0);
    EXPECT_TRUE(registered.empty());
    EXPECT_EQ(HeldByTheBridge(), 0);
    service.onRegister = nullptr;
    service.onUnregister = nullptr;
}

// What the module's unload does to its registry: the entries go, and their native listeners are
// neither unregistered nor destroyed (the host may still hold them; the core may be gone).
TEST_F(DAVChangeListenerTest, DroppingARegistryLeavesItsListenersAlone) {
    auto registry = std::make_unique<DAVChangeListenerRegistry>();
    registry->Register(listener, service);
    IDAVChangeListener* const given = Given();
    registry.reset();
    EXPECT_EQ(service.Log(), std::vector<std::u16string>{kRegister});
    EXPECT_EQ(HeldByTheBridge(), 1);
    given->OnObjectsChanged(VXString(T(u"dev")), NewResource(u"/late"));
    EXPECT_EQ(listener->changes.load(), 1);

    // Only the listener's own Dispose ends it now.
    static_cast<DAVChangeListenerCppPrxy*>(given)->Dispose();
    EXPECT_EQ(HeldByTheBridge(), 0);
}

using Testing::Convention;
using Testing::Destructor;
using Testing::ExpectSlots;
using Testing::Row;
using Testing::Slot;
using Testing::Stdcall;

static_assert(!std::has_virtual_destructor_v<IDAVChangeListener>);
static_assert(std::has_virtual_destructor_v<DAVChangeListenerCppPrxy>);

TEST_F(DAVChangeListenerTest, TheNativeListenerHasThePublishedSlots) {
    ExpectSlots(
        {Row<Stdcall<IDAVChangeListener, void, const VXString&, IDAVResource*>>(
            "IDAVChangeListener::OnObjectsChanged", 0, &IDAVChangeListener::OnObjectsChanged)},
        Destructor::None);
    using L = DAVChangeListenerCppPrxy;
    ExpectSlots(
        {
            Row<Stdcall<L, void, const VXString&, IDAVResource*>>("OnObjectsChanged", 0,
                                                                  &L::OnObjectsChanged),
            Row<Stdcall<L, void>>("Dispose", 2, &L::Dispose),
        },
        Destructor::AtSlot1);

    // Called as another module calls them: a change through slot 0, the end through Dispose,
    // which lies behind the destructor's two entries.
    auto* native = new DAVChangeListenerCppPrxy(listener);
    using Change = void(VX_STDCALL*)(void*, const VXString&, IDAVResource*);
    Slot<Change>(native, 0)(native, VXString(T(u"dev")), NewResource(u"/abi"));
    EXPECT_EQ(listener->changes.load(), 1);
    EXPECT_EQ(HeldByTheBridge(), 1);
#if defined(__i386__)
    Testing::ExpectConvention(native, 3, Convention::Stdcall);  // calls Dispose
#else
    Slot<void(VX_STDCALL*)(void*)>(native, 3)(native);
#endif
    EXPECT_EQ(HeldByTheBridge(), 0);
}

}  // namespace
}  // namespace Vixora
