// The fixture of the core-side DAV proxy tests: every host double ends, and ends once.
#pragma once

#include <functional>
#include <new>

#include "api/VXException.h"
#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "foundation/ModuleAllocator.h"
#include "tests/dav_host/HostDAVProperty.h"
#include "tests/dav_host/HostDAVResource.h"
#include "tests/support/BridgeTest.h"

namespace Vixora::Testing {

// On top of BridgeTest: at the end of each test no host property or resource is alive that was
// not alive at its start. Tests compare Dispose counts against Disposals() taken at their start.
class DAVHostTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        m_liveProperties = HostDAVProperty::Live();
        m_liveResources = HostDAVResource::Live();
        m_propertyDisposals = HostDAVProperty::Disposals();
        m_resourceDisposals = HostDAVResource::Disposals();
    }

    void TearDown() override {
        EXPECT_EQ(HostDAVProperty::Live(), m_liveProperties) << "host properties left alive";
        EXPECT_EQ(HostDAVResource::Live(), m_liveResources) << "host resources left alive";
        BridgeTest::TearDown();
    }

    // Dispose calls on host doubles since the test began.
    int PropertyDisposals() const { return HostDAVProperty::Disposals() - m_propertyDisposals; }
    int ResourceDisposals() const { return HostDAVResource::Disposals() - m_resourceDisposals; }

private:
    int m_liveProperties = 0;
    int m_liveResources = 0;
    int m_propertyDisposals = 0;
    int m_resourceDisposals = 0;
};

// Each attempt makes the n-th allocation from the module allocator fail, for n = 0, 1, ... until
// `call` succeeds. After every attempt `check` runs (it may make what the next attempt consumes);
// then the allocator holds as many blocks as at the attempt's start. The call must have failed at
// least once. A failure reaches the caller as the allocation failure itself,
// or, where a frame translated it on the way, with code 0.
inline void FailEachAllocation(const std::function<void()>& call,
                               const std::function<void()>& check) {
    using Foundation::ModuleAllocator;
    int failures = 0;
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 32) << "the call never succeeded";
        const long blocks = ModuleAllocator::Outstanding();
        ModuleAllocator::FailAfter(n);
        bool failed = true;
        try {
            call();
            failed = false;
        } catch (const std::bad_alloc&) {
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), Core::ErrorCode::Unknown) << "attempt " << n;
        } catch (const VXException& e) {
            EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown) << "attempt " << n;
        }
        ModuleAllocator::FailAfter(-1);
        check();
        EXPECT_EQ(ModuleAllocator::Outstanding(), blocks) << "attempt " << n;
        if (!failed) {
            break;
        }
        ++failures;
    }
    EXPECT_GT(failures, 0);
}

}  // namespace Vixora::Testing
