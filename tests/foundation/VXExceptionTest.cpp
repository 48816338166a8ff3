// Tests of VXException: a plain value carrying a code and its own copy of the description.
#include "api/VXException.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Testing::T;
using Testing::Text;

class VXExceptionTest : public Testing::BridgeTest {};

TEST_F(VXExceptionTest, IsAPlainValueWithItsOwnDescription) {
    static_assert(!std::is_polymorphic_v<VXException>);
    static_assert(sizeof(VXErrorCode) == 4);

    char16_t text[] = u"quota";
    const VXException e(VXErrorCode::AccessDenied, T(text));
    text[0] = u'Q';  // the exception keeps its own copy
    EXPECT_EQ(e.GetCode(), VXErrorCode::AccessDenied);
    EXPECT_EQ(Text(e.GetDescription()), u"quota");

    const VXException copy(e);
    EXPECT_NE(copy.GetDescription(), e.GetDescription());
    EXPECT_EQ(Text(copy.GetDescription()), u"quota");
    EXPECT_EQ(copy.GetCode(), VXErrorCode::AccessDenied);
}

TEST_F(VXExceptionTest, DescriptionMayBeEmptyOrAbsent) {
    EXPECT_EQ(Text(VXException(VXErrorCode::Unknown, T(u"")).GetDescription()), u"");
    EXPECT_EQ(VXException(VXErrorCode::Unknown, nullptr).GetDescription(), nullptr);
}

}  // namespace
}  // namespace Vixora
