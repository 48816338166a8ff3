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

// A string whose `get` answers with text of its own rather than its buffer.
class OtherText final : public VXString {
public:
    OtherText() : VXString(T(u"buffer")) {}
    const VXChar* get() const override { return T(u"override"); }
};

// Whatever its length and wherever its buffer comes from, a VXString's text reaches the core up
// to its first NUL; a class derived from VXString is read through its own `get`.
TEST_F(MarshalHelperTest, EveryVXStringReachesTheCoreUpToItsFirstNul) {
    std::u16string units;
    for (int length = 0; length <= 70; ++length) {
        SCOPED_TRACE(length);
        const VXString whole(reinterpret_cast<const VXChar*>(units.c_str()));
        EXPECT_EQ(Text(MarshalHelper::ToCoreString(whole)), units);
        units.push_back(static_cast<char16_t>(u'a' + length % 26));
    }
    const std::u16string nuls(u"ab\0cd\0", 6);
    VXString fromSharedBlock;
    {
        const ModuleAllocator::SharedBlock shared(ModuleAllocator::SharedBlock::PartBytes(8));
        fromSharedBlock = VXString(T(u"part"));
    }
    struct Row {
        const char* name;
        VXString native;
        std::u16string core;
    };
    Row rows[] = {
        {"embedded NUL", VXString(T(nuls.c_str()), 5), u"ab"},
        {"leading NUL", VXString(T(nuls.c_str() + 2), 3), u""},
        {"part of a shared block", std::move(fromSharedBlock), u"part"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Text(MarshalHelper::ToCoreString(row.native)), row.core);
    }
    const OtherText other;
    EXPECT_EQ(Text(MarshalHelper::ToCoreString(other)), u"override");
}

TEST_F(MarshalHelperTest, FailedCopyLeavesNothingBehind) {
    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(MarshalHelper::ToString(vxrt::String(u"text")), std::bad_alloc);
    // The fixture checks that no block stayed allocated.
}

}  // namespace
}  // namespace Vixora
