// Tests of VXString: buffers, deep copies, assignment, module boundaries and the slot order.
#include "api/VXString.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>

#include "foundation/MarshalHelper.h"
#include "foundation/ModuleAllocator.h"
#include "tests/foundation/HostModule.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Foundation::MarshalHelper;
using Foundation::ModuleAllocator;
using Testing::HostModule;
using Testing::Slot;
using Testing::T;
using Testing::Text;

class VXStringTest : public Testing::BridgeTest {
protected:
    // Blocks taken from the module allocator since the test began.
    long Blocks() const { return ModuleAllocator::Outstanding() - m_start; }

private:
    long m_start = ModuleAllocator::Outstanding();
};

TEST_F(VXStringTest, NoBufferDiffersFromEmptyText) {
    VXString none;
    VXString fromNull(static_cast<const VXChar*>(nullptr));
    EXPECT_EQ(Blocks(), 0);
    VXString empty(T(u""));
    EXPECT_EQ(Blocks(), 1);  // the empty text still has a block for its terminator
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(fromNull.get(), nullptr);
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.get()[0], 0);
    // Both reach the core as the empty string, never null.
    EXPECT_EQ(Text(MarshalHelper::ToCoreString(none)), u"");
    EXPECT_EQ(Text(MarshalHelper::ToCoreString(empty)), u"");
}

TEST_F(VXStringTest, CopiesAreDeep) {
    VXString a(T(u"abc"));
    VXString b(a);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(Text(b), u"abc");
    EXPECT_EQ(Blocks(), 2);

    VXString none;
    VXString noneCopy(none);
    EXPECT_EQ(noneCopy.get(), nullptr);
    EXPECT_EQ(Blocks(), 2);
}

TEST_F(VXStringTest, AssignmentCopiesAndReleasesTheOldBuffer) {
    VXString a(T(u"old"));
    const VXString b(T(u"new text"));
    a = b;
    EXPECT_EQ(Text(a), u"new text");
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(Blocks(), 2);

    a = VXString();
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(Blocks(), 1);
}

TEST_F(VXStringTest, MovesHandTheBufferOverWithoutAllocating) {
    VXString a(T(u"moved"));
    const VXChar* buffer = a.get();
    VXString b(std::move(a));
    EXPECT_EQ(b.get(), buffer);
    EXPECT_EQ(a.get(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(Blocks(), 1);

    VXString c(T(u"old"));
    c = std::move(b);  // frees "old", takes "moved"
    EXPECT_EQ(c.get(), buffer);
    EXPECT_EQ(b.get(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(Blocks(), 1);

    VXString& alias = c;
    c = std::move(alias);  // moving a string into itself keeps it
    EXPECT_EQ(Text(c), u"moved");
    EXPECT_EQ(Blocks(), 1);
}

TEST_F(VXStringTest, SelfAssignmentChangesNothing) {
    VXString a(T(u"same"));
    const VXChar* buffer = a.get();
    VXString& alias = a;
    a = alias;
    EXPECT_EQ(a.get(), buffer);
    EXPECT_EQ(Text(a), u"same");
    EXPECT_EQ(Blocks(), 1);
}

TEST_F(VXStringTest, FailedAllocationLeavesEverythingAsItWas) {
    VXString a(T(u"old"));
    VXString b(T(u"new"));
    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(a = b, std::bad_alloc);
    EXPECT_EQ(Text(a), u"old");

    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(VXString{T(u"never made")}, std::bad_alloc);
    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(VXString{b}, std::bad_alloc);
    EXPECT_EQ(Blocks(), 2);
}

TEST_F(VXStringTest, BuffersCrossModulesThroughTheOneAllocator) {
    {
        VXString fromHost = HostModule::Make(T(u"made by the host"));
        // The host's code took its block from the same allocator as ours.
        EXPECT_EQ(Blocks(), 1);
        EXPECT_EQ(Text(fromHost), u"made by the host");

        VXString mine(T(u"made here"));
        HostModule::Assign(mine, fromHost);  // the host's code frees the block made here
        EXPECT_EQ(Text(mine), u"made by the host");
        EXPECT_NE(mine.get(), fromHost.get());
        EXPECT_EQ(Blocks(), 2);

        VXString empty;
        HostModule::Assign(fromHost, empty);  // and frees its own block
        EXPECT_EQ(fromHost.get(), nullptr);
        EXPECT_EQ(Blocks(), 1);
    }  // our code frees the block that the host's code made for `mine`
    EXPECT_EQ(Blocks(), 0);
}

TEST_F(VXStringTest, SlotOrderIsDestructorThenAssignmentThenGet) {
    // Itanium ABI: slot 0 destroys in place, slot 1 destroys and deletes; one in all elsewhere.
    using Destroy = void (*)(VXString*);
    using Assign = VXString& (*)(VXString*, const VXString&);
    using Get = const VXChar* (*)(const VXString*);

    VXString a(T(u"abc"));
    const VXString b(T(u"xyz"));
    // The buffer pointer is the one data word, right after the virtual-table pointer.
    static_assert(sizeof(VXString) == 2 * sizeof(void*));
    const VXChar* word = nullptr;
    std::memcpy(&word, reinterpret_cast<const char*>(&a) + sizeof(void*), sizeof(word));
    EXPECT_EQ(word, a.get());

    EXPECT_EQ(Slot<Get>(&a, 3)(&a), a.get());
    Testing::ExpectConvention(&a, 3, Testing::Convention::Member);
    EXPECT_EQ(&Slot<Assign>(&a, 2)(&a, b), &a);
    EXPECT_EQ(Text(a), u"xyz");

    alignas(VXString) unsigned char storage[sizeof(VXString)];
    auto* inPlace = new (storage) VXString(T(u"in place"));
    EXPECT_EQ(Blocks(), 3);
    Slot<Destroy>(inPlace, 0)(inPlace);
    EXPECT_EQ(Blocks(), 2);

    auto* onHeap = new VXString(T(u"on heap"));
    Slot<Destroy>(onHeap, 1)(onHeap);
    EXPECT_EQ(Blocks(), 2);
}

}  // namespace
}  // namespace Vixora
