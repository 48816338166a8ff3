// Tests of ProxyArray: element proxies made over arrays in both directions, with nothing lost or
// ended twice when making a proxy fails part-way.
#include "foundation/ProxyArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/foundation/ArrayDoubles.h"
#include "tests/support/BridgeTest.h"

namespace Vixora {
namespace {

using Foundation::NativeArray;
using Foundation::ProxyArray;
using Testing::Element;
using Testing::IElement;
using Testing::InstanceCounter;

// Core side: a core element and the core interface of a proxy over a native element.
struct CoreItem {
    int index;
};
class ICoreItem {
public:
    virtual ~ICoreItem() = default;
    virtual int Index() = 0;
};

// Native proxy over a core element; the first `s_failAt` constructions succeed.
class NativeProxy final : public IElement, public InstanceCounter<NativeProxy> {
public:
    // s_made counts every attempt, including the one that throws. The attempt numbered s_failAt
    // (counting from 0) throws. For example, with s_failAt 2 the first two proxies are made and
    // the third fails. With -1 no attempt matches.
    explicit NativeProxy(const vxrt::Ref<CoreItem>& item) : m_index(item->index) {
        if (s_made++ == s_failAt) {
            throw std::runtime_error("no proxy");
        }
    }
    // The destructor is private, so Dispose is the only way to end a proxy. s_disposed lets tests
    // count those calls.
    void VX_STDCALL Dispose() override {
        ++s_disposed;
        delete this;
    }
    int VX_STDCALL Index() override { return m_index; }

    static inline int s_failAt = -1;
    static inline int s_made = 0;
    static inline int s_disposed = 0;

private:
    ~NativeProxy() = default;
    int m_index;
};

// Core-side proxy over a native element, keeping the element's array alive.
class CoreProxy final : public ICoreItem, public InstanceCounter<CoreProxy> {
public:
    // The proxy keeps its own copy of the array handle. That copy holds a reference to the
    // container, so the element stays alive after the caller's array is gone.
    CoreProxy(IElement* element, const VXArray<IElement*>& array)
        : m_element(element), m_array(array) {
        if (s_made++ == s_failAt) {
            throw std::runtime_error("no proxy");
        }
    }
    int Index() override { return m_element->Index(); }

    static inline int s_failAt = -1;
    static inline int s_made = 0;

private:
    IElement* m_element;
    VXArray<IElement*> m_array;
};

class ProxyArrayTest : public Testing::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // These counters are static and shared by every test, so they are reset before each test.
        NativeProxy::s_failAt = CoreProxy::s_failAt = -1;
        NativeProxy::s_made = CoreProxy::s_made = NativeProxy::s_disposed = 0;
    }
    // Compares the live proxies and elements with the counts taken when the fixture was built, so
    // nothing may survive a test or be freed twice.
    void TearDown() override {
        EXPECT_EQ(NativeProxy::Live(), m_nativeProxies);
        EXPECT_EQ(CoreProxy::Live(), m_coreProxies);
        EXPECT_EQ(Element::Live(), m_elements);
        BridgeTest::TearDown();
    }

    // Item i has index i, so a proxy's Index() shows which item it wraps.
    static vxrt::Array<vxrt::Ref<CoreItem>> CoreItems(int n) {
        auto items = vxrt::Array<vxrt::Ref<CoreItem>>::New(n);
        for (int i = 0; i < n; ++i) {
            items[i] = vxrt::New<CoreItem>(CoreItem{i});
        }
        return items;
    }

    VXArray<IElement*> NativeElements(int n) {
        return NativeArray::OfInterfaces<IElement>(
            n, [&](int i) -> IElement* { return new Element(i, m_disposals); });
    }

    std::vector<int> m_disposals;

private:
    int m_nativeProxies = NativeProxy::Live();
    int m_coreProxies = CoreProxy::Live();
    int m_elements = Element::Live();
};

TEST_F(ProxyArrayTest, ToNativeWrapsEveryElementInOrderAndNullGivesNoContainer) {
    {
        const auto wrapped = ProxyArray::ToNative<IElement, NativeProxy>(CoreItems(3));
        ASSERT_EQ(wrapped.GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(wrapped.Get(i)->Index(), i);
        }
        EXPECT_EQ(NativeProxy::Live(), 3);
    }
    EXPECT_EQ(NativeProxy::s_disposed, 3) << "the array's container disposes each proxy once";

    using Wrap = decltype(&ProxyArray::ToNative<IElement, NativeProxy, vxrt::Ref<CoreItem>>);
    // wrap names all three template arguments. A default-constructed core array is null and New(0)
    // is empty, and both must give an array with count 0.
    const Wrap wrap = &ProxyArray::ToNative<IElement, NativeProxy, vxrt::Ref<CoreItem>>;
    EXPECT_EQ(wrap(vxrt::Array<vxrt::Ref<CoreItem>>()).GetCount(), 0);
    EXPECT_EQ(wrap(CoreItems(0)).GetCount(), 0);
}

TEST_F(ProxyArrayTest, ToNativeFailingPartWayDisposesExactlyTheProxiesMade) {
    // Proxies 0 and 1 are made and the third throws, so exactly those two must be disposed and
    // item 3 is never wrapped.
    NativeProxy::s_failAt = 2;
    EXPECT_THROW((ProxyArray::ToNative<IElement, NativeProxy>(CoreItems(4))), std::runtime_error);
    EXPECT_EQ(NativeProxy::s_disposed, 2);
}

TEST_F(ProxyArrayTest, ToCoreProxiesKeepTheElementsAliveAfterTheNativeArrayIsGone) {
    vxrt::Array<vxrt::Ref<ICoreItem>> proxies;
    {
        const auto elements = NativeElements(3);
        // The elements handle ends with this scope, but each CoreProxy still holds a copy of it.
        proxies = ProxyArray::ToCore<ICoreItem, CoreProxy>(elements);
    }
    ASSERT_EQ(proxies.Length(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(proxies[i]->Index(), i);
    }
    EXPECT_TRUE(m_disposals.empty());
    // Dropping the only core array destroys the proxies and their array copies. When the last copy
    // goes, the container disposes the elements.
    proxies = vxrt::Array<vxrt::Ref<ICoreItem>>();
    EXPECT_EQ(m_disposals, (std::vector<int>{0, 1, 2})) << "the last proxy ends the array";

    // Unlike ToNative, a null native array gives a core array that is not null, with length 0.
    const auto none = ProxyArray::ToCore<ICoreItem, CoreProxy>(VXArray<IElement*>());
    EXPECT_FALSE(none.IsNull());
    EXPECT_EQ(none.Length(), 0);
}

TEST_F(ProxyArrayTest, ToCoreFailingPartWayDisposesNoElementTwice) {
    // Proxy 0 is made and proxy 1 throws. Destroying proxy 0 only drops its copy of the handle, so
    // the elements stay owned by `elements` until the scope ends, and then each goes exactly once.
    CoreProxy::s_failAt = 1;
    {
        const auto elements = NativeElements(3);
        EXPECT_THROW((ProxyArray::ToCore<ICoreItem, CoreProxy>(elements)), std::runtime_error);
        EXPECT_TRUE(m_disposals.empty()) << "the native array still owns its elements";
    }
    EXPECT_EQ(m_disposals, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace Vixora
