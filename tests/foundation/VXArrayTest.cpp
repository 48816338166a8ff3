// Tests of VXArray handles and the two library containers: sharing, reference counts, the final
// release, and the slot order that binds host and library.
#include "api/VXArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/foundation/ArrayDoubles.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Testing::ContainerOf;
using Testing::Convention;
using Testing::Element;
using Testing::ExpectConvention;
using Testing::IElement;
using Testing::ProbeContainer;
using Testing::RefCountOf;
using Testing::Slot;
using Testing::T;
using Testing::Text;
using Testing::TrackedRecord;

class VXArrayTest : public Testing::BridgeTest {
protected:
    void TearDown() override {
        EXPECT_EQ(TrackedRecord::Live(), m_records);
        EXPECT_EQ(Element::Live(), m_elements);
        BridgeTest::TearDown();
    }

    int m_values[3] = {10, 20, 30};
    ProbeContainer<int> m_probe{m_values, 3};

private:
    int m_records = TrackedRecord::Live();
    int m_elements = Element::Live();
};

TEST_F(VXArrayTest, ArrayWithoutContainerOwnsNothing) {
    VXArray<int> none;
    const VXArray<int> copy(none);
    VXArray<int> assigned;
    assigned = none;
    const VXArray<int>* const handles[] = {&none, &copy, &assigned};
    for (const VXArray<int>* a : handles) {
        EXPECT_EQ(a->GetCount(), 0);
        EXPECT_EQ(ContainerOf(*a), nullptr);
    }

    // Emptying a handle drops its reference.
    VXArray<int> full(&m_probe);
    full = none;
    EXPECT_EQ(full.GetCount(), 0);
    EXPECT_EQ(m_probe.Count(), 0);
    EXPECT_EQ(m_probe.Zeroes(), 1);
}

TEST_F(VXArrayTest, CopiesShareOneContainerAndOneCount) {
    {
        VXArray<int> first(&m_probe);  // adopts the container's first reference
        EXPECT_EQ(m_probe.Count(), 1);
        EXPECT_EQ(m_probe.AddRefs(), 0);

        const VXArray<int> second(first);
        VXArray<int> third;
        third = second;
        EXPECT_EQ(m_probe.Count(), 3);
        EXPECT_EQ(ContainerOf(third), &m_probe);
        EXPECT_EQ(third.GetCount(), 3);

        second[1] = 21;  // writable through a const handle, seen through every handle
        EXPECT_EQ(first.Get(1), 21);
        EXPECT_EQ(m_values[1], 21);
    }
    EXPECT_EQ(m_probe.Count(), 0);
    EXPECT_EQ(m_probe.Zeroes(), 1);
}

TEST_F(VXArrayTest, AssignmentWithinOneContainerKeepsTheCount) {
    VXArray<int> a(&m_probe);
    VXArray<int>& alias = a;
    a = alias;  // self-assignment: nothing happens
    EXPECT_EQ(m_probe.Count(), 1);
    EXPECT_EQ(m_probe.AddRefs() + m_probe.Releases(), 0);

    VXArray<int> b(a);
    a = b;  // between two handles that already share the container
    b = a;
    EXPECT_EQ(m_probe.Count(), 2);
    EXPECT_EQ(m_probe.Zeroes(), 0);  // the count never touched zero on the way
}

TEST_F(VXArrayTest, AssignmentMovesTheReferenceToTheNewContainer) {
    int otherValues[1] = {99};
    ProbeContainer<int> other(otherValues, 1);
    VXArray<int> a(&m_probe);
    {
        const VXArray<int> b(&other);
        a = b;
        EXPECT_EQ(m_probe.Count(), 0);
        EXPECT_EQ(other.Count(), 2);
        EXPECT_EQ(a[0], 99);
    }
    EXPECT_EQ(other.Count(), 1);
    a = VXArray<int>();
    EXPECT_EQ(other.Count(), 0);
}

// A record of the host's own that nests arrays of itself, as a tree does.
struct Node {
    int value = 0;
    VXArray<Node> children;
};

TEST_F(VXArrayTest, AssigningFromAnElementOfTheReleasedContainerIsSafe) {
    auto* leaves = new Node[2];
    leaves[1].value = 7;
    auto* roots = new Node[1];
    roots[0].children = VXArray<Node>(new VXArrayPrimitiveContainer<Node>(leaves, 2));
    VXArray<Node> handle(new VXArrayPrimitiveContainer<Node>(roots, 1));
    // `handle` holds the only reference to the roots, so this assignment destroys the very
    // record that holds the source handle.
    handle = handle[0].children;
    ASSERT_EQ(handle.GetCount(), 2);
    EXPECT_EQ(handle[1].value, 7);
    EXPECT_EQ(RefCountOf(ContainerOf(handle)), 1);
}

TEST_F(VXArrayTest, HandlesSharingAContainerMayBeCopiedOnManyThreads) {
    VXArray<int> shared(&m_probe);
    auto churn = [&] {
        for (int i = 0; i < 20000; ++i) {
            VXArray<int> copy(shared);
            VXArray<int> another;
            another = copy;
        }
    };
    std::thread t1(churn);
    std::thread t2(churn);
    t1.join();
    t2.join();
    EXPECT_EQ(m_probe.Count(), 1);
    EXPECT_EQ(m_probe.Zeroes(), 0);
}

// The library's own containers count with interlocked operations: copies made and dropped on
// several threads at once never lose a reference nor end the elements early.
TEST_F(VXArrayTest, LibraryContainersCountAtomicallyAcrossThreads) {
    std::vector<int> disposals;
    auto** items = new IElement* [2] { new Element(0, disposals), new Element(1, disposals) };
    {
        const VXArray<IElement*> elements(new VXArrayInterfaceContainer<IElement*>(items, 2));
        const VXArray<TrackedRecord> records(
            new VXArrayPrimitiveContainer<TrackedRecord>(new TrackedRecord[3], 3));
        auto churn = [&] {
            for (int i = 0; i < 20000; ++i) {
                const VXArray<IElement*> copy(elements);
                VXArray<TrackedRecord> another;
                another = records;
            }
        };
        std::thread t1(churn);
        std::thread t2(churn);
        t1.join();
        t2.join();
        EXPECT_EQ(RefCountOf(ContainerOf(elements)), 1);
        EXPECT_EQ(RefCountOf(ContainerOf(records)), 1);
        EXPECT_TRUE(disposals.empty());
        EXPECT_EQ(TrackedRecord::Live(), 3);
    }
    EXPECT_EQ(disposals, (std::vector<int>{0, 1}));
}

TEST_F(VXArrayTest, LastReleaseOfARecordArrayDestroysEachRecordOnce) {
    auto* records = new TrackedRecord[3];
    records[2].text = VXString(T(u"third"));
    {
        const VXArray<TrackedRecord> a(new VXArrayPrimitiveContainer<TrackedRecord>(records, 3));
        const VXArray<TrackedRecord> b(a);
        EXPECT_EQ(Text(b[2].text), u"third");
    }
    // The fixture checks that every record and every string buffer is gone, once.
}

TEST_F(VXArrayTest, LastReleaseOfAnInterfaceArrayDisposesEachElementOnceInIndexOrder) {
    std::vector<int> disposals;
    auto** items = new IElement*[4];
    for (int i = 0; i < 4; ++i) {
        items[i] = new Element(i, disposals);
    }
    {
        const VXArray<IElement*> a(new VXArrayInterfaceContainer<IElement*>(items, 4));
        VXArray<IElement*> b;
        b = a;
        EXPECT_EQ(b[3]->Index(), 3);
        { const VXArray<IElement*> c(b); }
        EXPECT_TRUE(disposals.empty());  // the elements live as long as any handle
    }
    EXPECT_EQ(disposals, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(VXArrayTest, InterfaceArraySkipsSlotsThatWereNeverFilled) {
    std::vector<int> disposals;
    auto** items = new IElement*[3]();
    items[1] = new Element(1, disposals);
    { const VXArray<IElement*> a(new VXArrayInterfaceContainer<IElement*>(items, 3)); }
    EXPECT_EQ(disposals, std::vector<int>{1});
}

// The handle's own operations use the ordinary member convention.
TEST_F(VXArrayTest, HandleSlotOrderIsDestructorThenGetCountThenGet) {
    using Destroy = void (*)(VXArray<int>*);
    using GetCount = int (*)(const VXArray<int>*);
    using Get = int& (*)(const VXArray<int>*, int);
    static_assert(sizeof(VXArray<int>) == 2 * sizeof(void*));

    VXArray<int> a(&m_probe);
    EXPECT_EQ(ContainerOf(a), &m_probe);
    EXPECT_EQ(Slot<GetCount>(&a, 2)(&a), 3);
    ExpectConvention(&a, 2, Convention::Member);
    EXPECT_EQ(&Slot<Get>(&a, 3)(&a, 2), &m_values[2]);

    alignas(VXArray<int>) unsigned char storage[sizeof(VXArray<int>)];
    auto* inPlace = new (storage) VXArray<int>(a);
    EXPECT_EQ(m_probe.Count(), 2);
    Slot<Destroy>(inPlace, 0)(inPlace);
    EXPECT_EQ(m_probe.Count(), 1);

    auto* onHeap = new VXArray<int>(a);
    Slot<Destroy>(onHeap, 1)(onHeap);
    EXPECT_EQ(m_probe.Count(), 1);
}

// Container operations are stdcall, and the destructor follows the four operations.
template <class Container, class T>
void CheckContainerSlots(Container* c, T* items, int size) {
    using Count = long(VX_STDCALL*)(Container*);
    using GetItems = T*(VX_STDCALL*)(const Container*);
    using Size = int(VX_STDCALL*)(const Container*);
    using Destroy = void (*)(Container*);

    EXPECT_EQ(Slot<Count>(c, 0)(c), 2);  // AddRef
    EXPECT_EQ(Slot<Count>(c, 1)(c), 1);  // Release
    EXPECT_EQ(Slot<GetItems>(c, 2)(c), items);
    EXPECT_EQ(Slot<Size>(c, 3)(c), size);
    for (const int slot : {0, 1, 2, 3}) {  // AddRef before Release keeps the count
        ExpectConvention(c, slot, Convention::Stdcall);
    }

    // Fields after the virtual-table pointer: the 32-bit count, the 32-bit size, the items.
    const auto* base = reinterpret_cast<const char*>(c) + sizeof(void*);
    std::int32_t count = 0;
    std::int32_t storedSize = 0;
    T* storedItems = nullptr;
    std::memcpy(&count, base, 4);
    std::memcpy(&storedSize, base + 4, 4);
    std::memcpy(&storedItems, base + 8, sizeof(storedItems));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(storedSize, size);
    EXPECT_EQ(storedItems, items);

    // The deleting destructor in slot 5 deletes the container alone and frees no element.
    Slot<Destroy>(c, 5)(c);
}

TEST_F(VXArrayTest, ContainerSlotOrderAndLayout) {
    auto* records = new TrackedRecord[2];
    CheckContainerSlots(new VXArrayPrimitiveContainer<TrackedRecord>(records, 2), records, 2);
    EXPECT_EQ(TrackedRecord::Live(), 2);  // the destructor left the storage alone
    delete[] records;

    std::vector<int> disposals;
    auto** items = new IElement* [1] { new Element(0, disposals) };
    CheckContainerSlots(new VXArrayInterfaceContainer<IElement*>(items, 1), items, 1);
    EXPECT_TRUE(disposals.empty());
    items[0]->Dispose();
    delete[] items;
}

}  // namespace
}  // namespace Vixora
