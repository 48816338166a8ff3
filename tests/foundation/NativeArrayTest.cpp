// Tests of how the bridge builds arrays for native callers: one reference handed out, and a
// filling that fails part-way leaves nothing behind.
#include "foundation/NativeArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/foundation/ArrayDoubles.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Foundation::NativeArray;
using Testing::ContainerOf;
using Testing::Element;
using Testing::IElement;
using Testing::RefCountOf;
using Testing::T;
using Testing::Text;
using Testing::TrackedRecord;

// Each test gets a fresh fixture, so the two baselines below are the live counts from before the
// test body runs. TearDown compares the current counts against them, so a record or element that
// is left alive, or destroyed one time too many, fails the test.
class NativeArrayTest : public Testing::BridgeTest {
protected:
    // The counts are compared before BridgeTest::TearDown runs its own checks.
    void TearDown() override {
        EXPECT_EQ(TrackedRecord::Live(), m_records);
        EXPECT_EQ(Element::Live(), m_elements);
        BridgeTest::TearDown();
    }

    // Elements built with this vector append their index to it when they are disposed. A test can
    // then check which elements went, how many times and in what order.
    std::vector<int> m_disposals;

private:
    int m_records = TrackedRecord::Live();
    int m_elements = Element::Live();
};

// A count of 0 and a negative count are treated alike: neither array gets a container and neither
// fill callback is ever called.
TEST_F(NativeArrayTest, EmptySourceGivesNoContainer) {
    int fills = 0;
    for (const int n : {0, -1}) {
        // One counter serves both builders, so a single call to either one shows up in the final
        // check.
        const auto records = NativeArray::OfRecords<TrackedRecord>(n, [&](int, auto&) { ++fills; });
        const auto elements = NativeArray::OfInterfaces<IElement>(n, [&](int) -> IElement* {
            ++fills;
            return nullptr;
        });
        EXPECT_EQ(ContainerOf(records), nullptr);
        EXPECT_EQ(ContainerOf(elements), nullptr);
        EXPECT_EQ(records.GetCount() + elements.GetCount(), 0);
    }
    EXPECT_EQ(fills, 0);
}

TEST_F(NativeArrayTest, RecordsAreFilledInOrderAndTheCallerHoldsTheOnlyReference) {
    {
        // Slot i gets the value i * 10, so a[2].value is 20. Only slot 1 gets the text "one".
        const auto a = NativeArray::OfRecords<TrackedRecord>(3, [](int i, TrackedRecord& slot) {
            slot.value = i * 10;
            slot.text = VXString(T(i == 1 ? u"one" : u"other"));
        });
        ASSERT_EQ(a.GetCount(), 3);
        // RefCountOf adds one reference and then drops it. A result of 1 therefore means this
        // handle is the only holder of the container.
        EXPECT_EQ(RefCountOf(ContainerOf(a)), 1);
        EXPECT_EQ(a[2].value, 20);
        EXPECT_EQ(Text(a[1].text), u"one");
        // The three records are alive only while the handle is in scope. The fixture then checks
        // that they have gone.
        EXPECT_EQ(TrackedRecord::Live(), 3);
    }
    // Destroying the one handle freed the storage at once (checked by the fixture).
}

TEST_F(NativeArrayTest, InterfacesAreOwnedByTheArray) {
    {
        const auto a = NativeArray::OfInterfaces<IElement>(
            3, [&](int i) { return new Element(i, m_disposals); });
        ASSERT_EQ(a.GetCount(), 3);
        EXPECT_EQ(RefCountOf(ContainerOf(a)), 1);
        EXPECT_EQ(a[1]->Index(), 1);
    }
    // Destroying the handle disposed each element once, in index order.
    EXPECT_EQ(m_disposals, (std::vector<int>{0, 1, 2}));
}

TEST_F(NativeArrayTest, FillingThatFailsPartWayReleasesWhatWasStored) {
    // With failAt 0 nothing has been stored yet. With 2, elements 0 and 1 are stored. With 4,
    // elements 0 to 3 are stored and slot 4 is never filled.
    for (const int failAt : {0, 2, 4}) {
        SCOPED_TRACE(failAt);
        m_disposals.clear();
        EXPECT_THROW(NativeArray::OfInterfaces<IElement>(5,
                                                         [&](int i) -> IElement* {
                                                             if (i == failAt) {
                                                                 throw std::bad_alloc();
                                                             }
                                                             return new Element(i, m_disposals);
                                                         }),
                     std::bad_alloc);
        // The expected disposals are 0 up to failAt - 1; for example, failAt 2 gives {0, 1}.
        std::vector<int> stored;
        for (int i = 0; i < failAt; ++i) {
            stored.push_back(i);
        }
        EXPECT_EQ(m_disposals, stored);  // each stored element once, no empty slot touched
    }

    // Slot 2 throws only after its text has been assigned, so slots 0 to 2 hold strings and slot 3
    // is still default-constructed.
    EXPECT_THROW(NativeArray::OfRecords<TrackedRecord>(4,
                                                       [](int i, TrackedRecord& slot) {
                                                           slot.text = VXString(T(u"filled"));
                                                           if (i == 2) {
                                                               throw std::runtime_error("late");
                                                           }
                                                       }),
                 std::runtime_error);
    // The fixture checks that all four records and their strings are gone.
}

}  // namespace
}  // namespace Vixora
