// Tests of VXString and its conversion to and from core strings.
#include "api/VXString.h"

#include <gtest/gtest.h>

#include "foundation/MarshalHelper.h"
#include "foundation/ModuleAllocator.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Foundation::MarshalHelper;
using Foundation::ModuleAllocator;
using Testing::T;
using Testing::Text;

class VXStringTest : public Testing::BridgeTest {};

TEST_F(VXStringTest, NoBufferDiffersFromEmptyText) {
    VXString none;
    VXString fromNull(static_cast<const VXChar*>(nullptr));
    VXString empty(T(u""));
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
}

TEST_F(VXStringTest, FailedAssignmentLeavesStringUnchanged) {
    VXString a(T(u"old"));
    VXString b(T(u"new"));
    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(a = b, std::bad_alloc);
    EXPECT_EQ(Text(a), u"old");
}

}  // namespace
}  // namespace Vixora
