// The fixture of the core-side DAV proxy tests: every host double ends, and ends once.
#pragma once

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

}  // namespace Vixora::Testing
