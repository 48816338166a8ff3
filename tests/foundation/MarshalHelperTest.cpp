// Tests of the string conversion between core strings and VXString.
#include "foundation/MarshalHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/ModuleAllocator.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Foundation::MarshalHelper;
using Foundation::ModuleAllocator;
using Testing::T;
using Testing::Text;

class MarshalHelperTest : public Testing::BridgeTest {};

TEST_F(MarshalHelperTest, CoreStringToVXString) {
    struct Row {
        const char* name;
        vxrt::String core;
        std::optional<std::u16string> native;
    };
    const Row rows[] = {
        {"null gives no buffer", vxrt::String(), std::nullopt},
        {"empty gives the empty text", vxrt::String::Empty(), u""},
        {"text", vxrt::String(u"r\u00E9sum\u00E9"), u"r\u00E9sum\u00E9"},
        {"surrogate pair kept", vxrt::String(u"\U0001F600"), u"\U0001F600"},
        {"embedded NUL cuts", vxrt::String(u"ab\0cd", 5), u"ab"},
        {"leading NUL cuts to empty", vxrt::String(u"\0x", 2), u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VXString s = MarshalHelper::ToString(row.core);
        EXPECT_EQ(Text(s), row.native);
    }
}

TEST_F(MarshalHelperTest, VXStringToCoreStringIsNeverNull) {
    struct Row {
        const char* name;
        const VXChar* native;
        std::u16string core;
    };
    const Row rows[] = {
        {"null pointer", nullptr, u""},
        {"empty text", T(u""), u""},
        {"text", T(u"a/b c"), u"a/b c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Text(MarshalHelper::ToCoreString(row.native)), row.core);
        EXPECT_EQ(Text(MarshalHelper::ToCoreString(VXString(row.native))), row.core);
    }
}

TEST_F(MarshalHelperTest, FailedCopyLeavesNothingBehind) {
    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(MarshalHelper::ToString(vxrt::String(u"text")), std::bad_alloc);
    // The fixture checks that no block stayed allocated.
}

}  // namespace
}  // namespace Vixora
